/*
 * Streams per-instance matrices into a buffer and points a mesh's vertex array at them. A matrix
 * attribute takes one location per column, hence the column loops. Enabling is stored in the
 * vertex array, so it need not be repeated per draw. bind_from chooses where a draw's instances
 * start, and needs upload to have created and filled the buffer.
 */
#include "instances.hpp"

#include <cstddef>

namespace engine::render {

namespace {
constexpr GLuint model_columns = 4;
constexpr GLuint normal_columns = 3;
}  // namespace

void enable_instance_attributes() {
    for (GLuint c = 0; c < model_columns; ++c) {
        glEnableVertexAttribArray(instance_model_location + c);
        glVertexAttribDivisor(instance_model_location + c, 1);
    }
    for (GLuint c = 0; c < normal_columns; ++c) {
        glEnableVertexAttribArray(instance_normal_location + c);
        glVertexAttribDivisor(instance_normal_location + c, 1);
    }
}

void InstanceBuffer::upload(std::span<const Instance> instances) {
    if (buffer_.id() == 0) {
        buffer_ = gl::make_buffer();
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffer_.id());
    // A fresh store every time, so the driver never waits for draws still reading the old one.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size_bytes()), instances.data(),
                 GL_STREAM_DRAW);
}

void InstanceBuffer::bind_from(std::uint32_t first) const {
    glBindBuffer(GL_ARRAY_BUFFER, buffer_.id());
    const auto stride = static_cast<GLsizei>(sizeof(Instance));
    // The start is folded into the attribute offsets. With tightly packed floats an Instance is 64
    // + 36 = 100 bytes, so first = 2 puts model column 1 at 216 and normal column 0 at 264.
    const std::size_t base = std::size_t{first} * sizeof(Instance);
    for (GLuint c = 0; c < model_columns; ++c) {
        glVertexAttribPointer(
            instance_model_location + c, 4, GL_FLOAT, GL_FALSE, stride,
            gl::buffer_offset(base + offsetof(Instance, model) + c * sizeof(glm::vec4)));
    }
    for (GLuint c = 0; c < normal_columns; ++c) {
        glVertexAttribPointer(
            instance_normal_location + c, 3, GL_FLOAT, GL_FALSE, stride,
            gl::buffer_offset(base + offsetof(Instance, normal) + c * sizeof(glm::vec3)));
    }
}

}  // namespace engine::render
