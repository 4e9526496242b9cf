/*
 * Edits a one-line text field whose caret and anchor are byte offsets into its UTF-8 value.
 * Typing, pasting and edit keys first move both offsets onto code point boundaries; changes to the
 * text then go through replace_selection, which leaves the caret after the new text and nothing
 * selected. The result is true when text was put in or taken out, so a mere caret move gives
 * false.
 */
#include <algorithm>

#include "engine/ui/utf8.hpp"
#include "engine/ui/widgets.hpp"

namespace engine::ui {

namespace {

struct Selection {
    std::size_t begin;
    std::size_t end;
    [[nodiscard]] bool empty() const { return begin == end; }
};

Selection selection_of(const TextInput& input) {
    return {std::min(input.caret, input.anchor), std::max(input.caret, input.anchor)};
}

void replace_selection(TextInput& input, std::string_view with) {
    const Selection s = selection_of(input);
    input.value.replace(s.begin, s.end - s.begin, with);
    input.caret = input.anchor = s.begin + with.size();
}

// Counts code points, with the selected ones as already gone: with a limit of 5, five in the value
// and two selected, 2 more fit and 3 do not. The selection must lie on boundaries.
bool fits(const TextInput& input, std::size_t added) {
    if (!input.max_chars) {
        return true;
    }
    const Selection s = selection_of(input);
    const std::size_t kept =
        utf8::count(input.value) -
        utf8::count(std::string_view(input.value).substr(s.begin, s.end - s.begin));
    return kept + added <= *input.max_chars;
}

// Valid UTF-8 without control characters: a single line cannot hold them.
std::string printable(std::string_view text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = utf8::decode(text, pos);
        if (!utf8::is_control(c)) {
            utf8::append(out, c);
        }
    }
    return out;
}

}  // namespace

void clamp_selection(TextInput& input) {
    input.caret = utf8::floor_boundary(input.value, input.caret);
    input.anchor = utf8::floor_boundary(input.value, input.anchor);
}

// Takes code points one by one up to the limit: "xyz" typed after "ab" with a limit of 3 gives
// "abx". The first one accepted replaces the selection.
bool type_text(TextInput& input, std::string_view typed) {
    clamp_selection(input);
    bool changed = false;
    const std::string clean = printable(typed);
    for (std::size_t pos = 0; pos < clean.size();) {
        const std::size_t start = pos;
        utf8::decode(clean, pos);
        if (fits(input, 1)) {
            replace_selection(input, std::string_view(clean).substr(start, pos - start));
            changed = true;
        }
    }
    return changed;
}

// All or nothing: "xy" pasted after "ab" with a limit of 3 changes nothing, and an empty paste
// leaves the selected text alone.
bool paste_text(TextInput& input, std::string_view pasted) {
    clamp_selection(input);
    const std::string clean = printable(pasted);
    if (clean.empty() || !fits(input, utf8::count(clean))) {
        return false;
    }
    replace_selection(input, clean);
    return true;
}

bool apply_edit_key(TextInput& input, EditKey key, bool extend_selection) {
    clamp_selection(input);
    const Selection s = selection_of(input);
    // Views input.value, so it must not be read after replace_selection.
    const std::string_view text = input.value;
    const auto move_to = [&](std::size_t to) {
        input.caret = to;
        if (!extend_selection) {
            input.anchor = to;
        }
    };
    switch (key) {
        case EditKey::Backspace:
        case EditKey::Delete:
            if (s.empty()) {
                const bool back = key == EditKey::Backspace;
                if (back ? input.caret == 0 : input.caret == text.size()) {
                    return false;
                }
                // With nothing selected, one code point is selected here, so that both cases
                // delete through replace_selection.
                input.anchor = back ? utf8::previous_boundary(text, input.caret)
                                    : utf8::next_boundary(text, input.caret);
            }
            replace_selection(input, {});
            return true;
        case EditKey::Left:
            // A plain Left or Right collapses a selection instead of stepping: from 2 to 5, Left
            // goes to 2 and Right to 5.
            move_to(!extend_selection && !s.empty() ? s.begin
                                                    : utf8::previous_boundary(text, input.caret));
            return false;
        case EditKey::Right:
            move_to(!extend_selection && !s.empty() ? s.end
                                                    : utf8::next_boundary(text, input.caret));
            return false;
        case EditKey::Home:
            move_to(0);
            return false;
        case EditKey::End:
            move_to(text.size());
            return false;
        case EditKey::SelectAll:
            input.anchor = 0;
            input.caret = text.size();
            return false;
    }
    return false;
}

}  // namespace engine::ui
