#pragma once
// A linked GL program from vertex and fragment sources written without a version line: the line
// (and the ES precision defaults) is chosen at load for the context in use.
#include "engine/render/gl/GL.h"

#include <string>

namespace sl {

class GLShader {
  public:
    GLShader() = default;
    ~GLShader();
    GLShader(const GLShader&) = delete;
    GLShader& operator=(const GLShader&) = delete;

    // On failure returns false with the compiler's or linker's log.
    bool Build(const char* name, const char* vertexSource, const char* fragmentSource, std::string& error);
    void Use() const { glUseProgram(program_); }
    GLint Uniform(const char* name) const { return glGetUniformLocation(program_, name); }
    GLuint id() const { return program_; }

    // "#version 330 core" on desktop GL, "#version 300 es" plus precisions on GL ES.
    static const char* VersionHeader();

  private:
    GLuint program_ = 0;
};

} // namespace sl
