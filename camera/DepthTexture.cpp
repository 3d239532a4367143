/*
 * Switches the Camera on the same object to depth-texture mode at start, if present.
 */
#include "camera/DepthTexture.h"

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"

namespace sl {

void DepthTexture::Start() {
    cam = gameObject().GetComponent<Camera>();
    if (cam) cam->depthTextureMode = Camera::DepthTextureMode::Depth;
}

} // namespace sl
