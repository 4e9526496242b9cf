// Where a text input's text, caret and selection sit: shared by drawing and by click-to-caret.
#pragma once

#include <cstddef>

#include <glm/vec2.hpp>

#include "engine/ui/node.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/widgets.hpp"

namespace engine::ui::detail {

// x of the caret before the code point at `byte` (the text's end for bytes past it).
float caret_x(const TextLayout& line, std::size_t byte);
// The code point boundary nearest to x.
std::size_t boundary_near(const TextLayout& line, std::size_t text_size, float x);
// The text's top left: the content box's left less the scroll, centred vertically.
glm::vec2 input_text_origin(const ComputedNode& node, const TextInput& input,
                            const TextLayout& line);

}  // namespace engine::ui::detail
