/*
 * Compiles both stages, links them and swaps the result in only when all of it has succeeded, so a
 * failed Build leaves the earlier program usable.
 */
#include "engine/render/gl/GLShader.h"

#include <cstring>

namespace sl {

GLShader::~GLShader() {
    // An object that was never built makes no GL call here; a built one needs its context still
    // current.
    if (program_) glDeleteProgram(program_);
}

const char* GLShader::VersionHeader() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // A null version string falls through to the desktop header.
    bool es = version && std::strstr(version, "OpenGL ES");
    return es ? "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision mediump "
                "sampler2D;\n"
              : "#version 330 core\n";
}

namespace {
GLuint CompileStage(GLenum type, const char* source, const char* name, std::string& error) {
    GLuint s = glCreateShader(type);
    // The header goes first because GLSL lets only comments and white space precede #version.
    const char* parts[2] = {GLShader::VersionHeader(), source};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof(log) - 1, nullptr, log);
        error = std::string(name) + (type == GL_VERTEX_SHADER ? " vertex" : " fragment") + " shader: " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}
} // namespace

bool GLShader::Build(const char* name, const char* vs, const char* fs, std::string& error) {
    GLuint v = CompileStage(GL_VERTEX_SHADER, vs, name, error);
    if (!v) return false;
    GLuint f = CompileStage(GL_FRAGMENT_SHADER, fs, name, error);
    if (!f) {
        glDeleteShader(v);
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Still attached, the shaders are only marked for deletion and go with the program, so the
    // link failure path deletes just that.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof(log) - 1, nullptr, log);
        error = std::string(name) + " program: " + log;
        glDeleteProgram(p);
        return false;
    }
    // Uniform locations taken from the old program must be looked up again after this.
    if (program_) glDeleteProgram(program_);
    program_ = p;
    return true;
}

} // namespace sl
