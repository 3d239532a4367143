#pragma once
// Small GL chores the renderer's passes share.
#include "engine/render/gl/GL.h"
#include "engine/render/gl/GLShader.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cstddef>

namespace sl {

// The bound texture's filter, clamped at its edges.
inline void SetTexParams(GLint filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Makes sure a stream buffer holds `bytes`; grows (rarely) to twice what is needed.
inline void EnsureCapacity(GLuint vbo, size_t& capacity, size_t bytes) {
    if (bytes <= capacity) return;
    capacity = std::max(bytes, capacity * 2);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity), nullptr, GL_DYNAMIC_DRAW);
}

inline void Uniform3(const GLShader& s, const char* name, glm::vec3 v) {
    glUniform3f(s.Uniform(name), v.x, v.y, v.z);
}

} // namespace sl
