/*
 * Creates, deletes and configures OpenGL objects for the renderer; all of it needs a current
 * context. The make functions generate a name and hand it to an owner that later calls the
 * matching delete function. Programs are compiled stage by stage and linked, and a failure at
 * either step ends in core::fatal with the driver's log.
 */
#include "gl.hpp"

#include <string>
#include <vector>

#include "engine/core/assert.hpp"

namespace engine::render::gl {

// The delete functions are real functions because epoxy's entry points are pointers filled at run
// time, which cannot serve as the Delete template argument.
void delete_buffer(GLuint id) {
    glDeleteBuffers(1, &id);
}
void delete_vertex_array(GLuint id) {
    glDeleteVertexArrays(1, &id);
}
void delete_texture(GLuint id) {
    glDeleteTextures(1, &id);
}
void delete_framebuffer(GLuint id) {
    glDeleteFramebuffers(1, &id);
}
void delete_renderbuffer(GLuint id) {
    glDeleteRenderbuffers(1, &id);
}
void delete_program(GLuint id) {
    glDeleteProgram(id);
}

Buffer make_buffer() {
    GLuint id = 0;
    glGenBuffers(1, &id);
    return Buffer(id);
}
VertexArray make_vertex_array() {
    GLuint id = 0;
    glGenVertexArrays(1, &id);
    return VertexArray(id);
}
Texture make_texture() {
    GLuint id = 0;
    glGenTextures(1, &id);
    return Texture(id);
}
Framebuffer make_framebuffer() {
    GLuint id = 0;
    glGenFramebuffers(1, &id);
    return Framebuffer(id);
}
Renderbuffer make_renderbuffer() {
    GLuint id = 0;
    glGenRenderbuffers(1, &id);
    return Renderbuffer(id);
}

// Sets each value it relies on, so the result does not depend on what an earlier pass left behind.
void begin_opaque_depth_state() {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
}

namespace {
[[noreturn]] void shader_failure(const char* name, const char* stage,
                                 const std::vector<char>& log) {
    std::string text = std::string("the ") + stage + " shader '" + name + "' does not build:\n";
    text += log.data();
    // Drops the log's trailing newlines, as the default stop handler ends the message with its
    // own.
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    core::fatal(text);
}

GLuint compile(const char* name, GLenum type, const std::string& source) {
    const GLuint shader = glCreateShader(type);
    // GLSL wants the version directive ahead of all other code, so the source passed in must not
    // carry one.
    const std::string full = std::string(glsl_version) + source;
    const char* text = full.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == 0) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // The extra zero byte keeps the log a terminated string even when the driver reports a
        // length of 0.
        std::vector<char> log(static_cast<std::size_t>(length) + 1, '\0');
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        shader_failure(name, type == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
    }
    return shader;
}
}  // namespace

Program make_program(const char* name, const std::string& vertex, const std::string& fragment) {
    const GLuint vs = compile(name, GL_VERTEX_SHADER, vertex);
    const GLuint fs = compile(name, GL_FRAGMENT_SHADER, fragment);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // GL only flags an attached shader for deletion, so these live on until the program itself is
    // deleted.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == 0) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> log(static_cast<std::size_t>(length) + 1, '\0');
        glGetProgramInfoLog(program, length, nullptr, log.data());
        shader_failure(name, "linked", log);
    }
    return Program(program);
}

}  // namespace engine::render::gl
