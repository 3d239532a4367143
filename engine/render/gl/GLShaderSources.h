#pragma once
// The renderer's GLSL, written without a version line (GLShader puts the one for the context in
// front). Fragment shaders that fog call Fogged(), which WithFog puts in front of them.
#include <string>

namespace sl {

struct GLShaderSources {
    // The scene: flat-shaded meshes, the sky gradient, blob shadows, ski trails, particles.
    static const char* const kMeshVS;
    static const char* const kFogFS;
    static const char* const kMeshFS;
    static const char* const kFullscreenVS; // one triangle over the viewport, at depth uClipZ
    static const char* const kSkyFS;
    static const char* const kBlobVS;
    static const char* const kBlobFS;
    static const char* const kTrailVS;
    static const char* const kTrailFS;
    static const char* const kParticleVS;
    static const char* const kParticleFS;
    // The post effects: depth of field, its composite, the edge filter, the far haze.
    static const char* const kBlurFS;
    static const char* const kCompositeFS;
    static const char* const kEdgeFS;
    static const char* const kHazeFS;
    // The interface: boxes, glyphs, sprites and icons.
    static const char* const kUIVS;
    static const char* const kUIFS;

    // `fs` with the fog's function in front of it.
    static std::string WithFog(const char* fs);
};

} // namespace sl
