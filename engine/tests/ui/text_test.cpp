// UTF-8, text layout on the default font, and the editing rules of text inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/text.hpp"
#include "engine/ui/utf8.hpp"
#include "engine/ui/widgets.hpp"

using namespace engine::ui;

// Malformed input costs one replacement per byte, not one per broken sequence: the overlong pair
// C0 AF gives two, the encoded surrogate ED A0 80 gives three, and F4 90 80 80 gives four before
// the x is read normally.
TEST(Utf8, DecodesEveryByteIntoExactlyOneCodePoint) {
    struct Case {
        std::string text;
        std::vector<char32_t> code_points;
    };
    const std::vector<Case> cases = {
        {"Zoë", {U'Z', U'o', 0xEB}},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80", {0x20AC, 0x1F600}},
        {"\xC3", {utf8::replacement}},                         // cut short at the end
        {"\xC3(", {utf8::replacement, U'('}},                  // bad continuation
        {"\xC0\xAF", {utf8::replacement, utf8::replacement}},  // overlong
        {"\xED\xA0\x80", {utf8::replacement, utf8::replacement, utf8::replacement}},  // surrogate
        {"\xF4\x90\x80\x80x",
         {utf8::replacement, utf8::replacement, utf8::replacement, utf8::replacement,
          U'x'}},  // beyond U+10FFFF
        {"\xFF", {utf8::replacement}},
    };
    for (const Case& c : cases) {
        std::vector<char32_t> got;
        // The loop has no step of its own: decode takes pos by reference and moves it past what it
        // read. For "\xC3(" it must move by one byte, so that the parenthesis is still decoded by
        // itself. A decode that left pos unchanged on bad input would loop here forever.
        for (std::size_t pos = 0; pos < c.text.size();) {
            got.push_back(utf8::decode(c.text, pos));
        }
        EXPECT_EQ(got, c.code_points) << c.text;
        // count has to agree with decode on malformed text too, so "\xF4\x90\x80\x80x" counts as
        // five.
        EXPECT_EQ(utf8::count(c.text), c.code_points.size()) << c.text;
    }
    // Boundaries step over whole code points, and a position inside one falls back to its start.
    const std::string mixed =
        "a\xE2\x82\xAC"
        "b";
    // In mixed, a is byte 0, the euro sign is bytes 1 to 3 and b is byte 4, five bytes in all.
    // Position 3 therefore floors to 1, and 99 is clamped to the size, 5.
    EXPECT_EQ(utf8::next_boundary(mixed, 1), 4u);
    EXPECT_EQ(utf8::previous_boundary(mixed, 4), 1u);
    EXPECT_EQ(utf8::floor_boundary(mixed, 3), 1u);
    EXPECT_EQ(utf8::floor_boundary(mixed, 99), mixed.size());
}

TEST(TextLayout, BreaksAtNewlinesAndWrapsAtSpacesOrInsideLongWords) {
    Font font = Font::default_font();
    const float size = 20.0f;
    // line_height is per unit of font size, so it is multiplied by size to compare with
    // layout.size.y.
    const float line = font.line_height() * size;
    TextLayout layout;

    layout_text(font, "one\ntwo", size, unbounded, layout);
    EXPECT_FLOAT_EQ(layout.size.y, 2 * line);
    // The newline keeps its own entry in glyphs, at index 3, so index 4 is the t of "two", with
    // its pen back at the left edge.
    EXPECT_EQ(layout.glyphs[4].line, 1u);
    EXPECT_FLOAT_EQ(layout.glyphs[4].pen.x, 0.0f);

    const glm::vec2 one_line = measure_text(font, "aaaa aaaa", size, unbounded);
    const glm::vec2 first_word = measure_text(font, "aaaa", size, unbounded);
    // One unit less than the full width is enough to push the second word down. The space keeps
    // index 4, so the word starts at index 5, and the space must not count in size.x.
    layout_text(font, "aaaa aaaa", size, one_line.x - 1.0f, layout);
    EXPECT_FLOAT_EQ(layout.size.y, 2 * line);
    EXPECT_FLOAT_EQ(layout.size.x, first_word.x) << "the space at the break hangs";
    EXPECT_FLOAT_EQ(layout.glyphs[5].pen.x, 0.0f) << "the second word starts the new line";

    // There is no space to break at, and the width holds just four a's, so the break has to fall
    // between two w's. The 0.01 below allows for rounding in the summed advances.
    layout_text(font, "wwwwwwwwww", size, first_word.x, layout);
    EXPECT_GT(layout.size.y, line) << "a word too long for a line breaks inside";
    EXPECT_LE(layout.size.x, first_word.x + 0.01f);

    // Laid out again at exactly its measured width, a text keeps its lines.
    layout_text(font, "Enter Hideout", 18.0f,
                measure_text(font, "Enter Hideout", 18.0f, unbounded).x, layout);
    EXPECT_EQ(layout.glyphs.back().line, 0u);
}

TEST(TextLayout, ControlCharactersTakeNoSpaceAndMissingGlyphsAreMarked) {
    Font font = Font::default_font();
    TextLayout layout;
    // The literal is split because a hex escape takes in all the hex digits that follow it, and b
    // is one. Joined up, "\x85b" would be read as a single escape.
    layout_text(font,
                "a\x01\x7F\xC2\x85"
                "b",
                16.0f, unbounded, layout);
    // Six bytes give five entries, one per code point: a, U+0001, U+007F, U+0085 (two bytes) and
    // b. Control characters stay in the list as invisible entries, so index 3 is U+0085.
    ASSERT_EQ(layout.glyphs.size(), 5u);
    EXPECT_FALSE(layout.glyphs[1].visible);
    EXPECT_FALSE(layout.glyphs[3].visible);
    EXPECT_FLOAT_EQ(layout.size.x, measure_text(font, "ab", 16.0f, unbounded).x);

    layout_text(font, "\xEE\x80\x80", 16.0f, unbounded, layout);  // private use: no glyph
    ASSERT_EQ(layout.glyphs.size(), 1u);
    // A code point the font lacks still gets an entry with a real advance, so it takes up room in
    // the line, and its glyph index can be rasterized like another.
    EXPECT_TRUE(layout.glyphs[0].missing);
    EXPECT_GT(layout.glyphs[0].advance, 0.0f);
    const auto box = font.rasterize(layout.glyphs[0].glyph, 32.0f, 1000);
    ASSERT_TRUE(box.has_value());
    EXPECT_GT(box->width, 0) << "the missing glyph draws as a box";
}

namespace {

// What a laid-out text shows: the code point of each visible glyph, "…" for the ellipsis.
std::string shown(Font& font, const TextLayout& layout, const std::string& text) {
    const std::uint32_t ellipsis = font.glyph(0x2026).index;
    std::string out;
    for (std::size_t i = 0; i < layout.glyphs.size(); ++i) {
        const PlacedGlyph& g = layout.glyphs[i];
        if (!g.visible) {
            continue;
        }
        // An ellipsis added by a cut has no bytes of its own in text, so it is recognised by glyph
        // index, and only in last place. One that stands earlier, as in "Bartholom… (you)", is
        // copied from the text below.
        if (i + 1 == layout.glyphs.size() && g.glyph == ellipsis) {
            out += "\xE2\x80\xA6";
            continue;
        }
        // decode advances end from the glyph's first byte to the start of the next code point, and
        // the difference is the length to copy.
        std::size_t end = g.byte;
        utf8::decode(text, end);
        out += text.substr(g.byte, end - g.byte);
    }
    return out;
}

}  // namespace

TEST(TextLayout, AOneLineTextIsCutToItsWidthAndEndsWithAnEllipsis) {
    Font font = Font::default_font();
    const float size = 18.0f;
    // Case widths are measured with the same font and size instead of being written as numbers, so
    // they sit right at the edge of fitting whatever the font's metrics are.
    const auto width_of = [&](const std::string& text) {
        return measure_text(font, text, size, unbounded).x;
    };
    // The cut makes room for the ellipsis itself. At half a unit less than "Ann L…" the L has to
    // go, and the blank before it goes too, giving "Ann…". When not even the ellipsis fits, as
    // with "Bob" in 1.0, nothing is drawn.
    struct Case {
        std::string text;
        float width;
        std::string expected;  // as drawn, the ellipsis included
    };
    const std::vector<Case> cases = {
        {"Ann (you)", unbounded, "Ann (you)"},
        {"Ann (you)", width_of("Ann (you)"), "Ann (you)"},
        {"Party QK7X2MQK7X2M", width_of("Party QK7X…") + 1.0f, "Party QK7X…"},
        {"Zoë Ødegaard", width_of("Zoë Ø…"), "Zoë Ø…"},
        {"Ann Lee", width_of("Ann L…") - 0.5f, "Ann…"},  // no blank before the ellipsis
        {"Bartholom… (you)", width_of("Bartholom… (y"), "Bartholom…"},  // nor a second one
        {"Medkit   ", width_of("Medkit"), "Medkit"},  // blanks hang past the width, uncut
        {"Bob", width_of("…"), "…"},
        {"Bob", 1.0f, ""},
    };
    TextLayout layout;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.width));
        layout_text_line(font, c.text, size, c.width, layout);
        EXPECT_EQ(shown(font, layout, c.text), c.expected);
        // No tolerance here: a text given exactly its measured width must both stay uncut and
        // report no more than that width.
        EXPECT_LE(layout.size.x, c.width);
        // The reported width is that of what is drawn, so the hanging blanks of "Medkit   " are
        // left out. The height below stays one full line even when nothing is drawn.
        EXPECT_FLOAT_EQ(layout.size.x, width_of(c.expected));
        EXPECT_FLOAT_EQ(layout.size.y, font.line_height() * size);
    }

    // A text that fits is placed glyph for glyph as it would be with wrapping; a line break is
    // not drawn.
    TextLayout wrapped;
    layout_text(font, "Start Raid", size, unbounded, wrapped);
    layout_text(font, Text{.value = "Start Raid", .font_size = size, .fit = TextFit::Ellipsis},
                unbounded, layout);
    ASSERT_EQ(layout.glyphs.size(), wrapped.glyphs.size());
    for (std::size_t i = 0; i < layout.glyphs.size(); ++i) {
        // Pens are compared exactly, so both layout paths have to add up advances in the same way.
        EXPECT_EQ(layout.glyphs[i].pen, wrapped.glyphs[i].pen) << i;
    }
    layout_text_line(font, "one\ntwo", size, unbounded, layout);
    EXPECT_FLOAT_EQ(layout.size.x, width_of("onetwo"));
    EXPECT_FLOAT_EQ(layout.size.y, font.line_height() * size);

    // Cutting a huge text lays out only what fits.
    const std::string huge(1'000'000, 'x');
    layout_text_line(font, huge, size, 200.0f, layout);
    // The glyph count shows that layout stopped early: 200 units hold fewer than 40 glyphs as long
    // as an x is wider than about 5 units.
    EXPECT_LT(layout.glyphs.size(), 40u);
    EXPECT_LE(layout.size.x, 200.0f);
}

TEST(TextLayout, AWrappedTextKeepsItsMostLinesAndEndsTheLastWithAnEllipsis) {
    Font font = Font::default_font();
    const float size = 18.0f;
    const float line = font.line_height() * size;
    const auto width_of = [&](const std::string& text) {
        return measure_text(font, text, size, unbounded).x;
    };
    // A max_lines of 0 means no limit. The lines field is the expected height in lines, needed
    // because expected joins the lines without their breaks.
    struct Case {
        std::string text;
        float width;
        std::uint32_t max_lines;
        std::string expected;  // as drawn, the ellipsis included
        std::uint32_t lines;
    };
    // 236 newlines make 237 lines, nearly all of them empty, so a limit of 6 falls on an empty
    // line. The ellipsis must still appear there, and the height must be six lines.
    const std::string farewell = "Bye" + std::string(236, '\n') + "end";
    const std::vector<Case> cases = {
        {"one\ntwo\nthree", unbounded, 0, "onetwothree", 3},
        {"one\ntwo\nthree", unbounded, 3, "onetwothree", 3},
        {"one\ntwo\nthree", unbounded, 2, "onetwo…", 2},
        {"one\ntwo\n", unbounded, 2, "onetwo", 2},  // nothing follows the last break
        {farewell, unbounded, 6, "Bye…", 6},
        {"aaaa aaaa aaaa aaaa", width_of("aaaa aaaa") - 1.0f, 2, "aaaa aaaa aa…", 2},
        {"aaaa bbbb cccc", width_of("aaaa bbbb") - 1.0f, 1, "aaaa bb…", 1},
        {"Bob", width_of("…"), 1, "…", 1},
    };
    // The last permitted line is cut by width, not wrapped at a space: "aaaa bbbb cccc" limited to
    // one line becomes "aaaa bb…", keeping part of the second word. A final newline with nothing
    // after it does not count as cut text, so "one\ntwo\n" fits in two lines without an ellipsis.
    TextLayout layout;
    for (const Case& c : cases) {
        // Only the first 20 bytes go into the trace, or the farewell case would print hundreds of
        // newlines.
        SCOPED_TRACE(c.text.substr(0, 20) + " in " + std::to_string(c.width) + ", at most " +
                     std::to_string(c.max_lines) + " lines");
        layout_text(font, Text{.value = c.text, .font_size = size, .max_lines = c.max_lines},
                    c.width, layout);
        EXPECT_EQ(shown(font, layout, c.text), c.expected);
        EXPECT_FLOAT_EQ(layout.size.y, static_cast<float>(c.lines) * line);
        EXPECT_LE(layout.size.x, c.width);
    }

    // The lines past the last one cost nothing.
    const std::string huge(1'000'000, 'x');
    layout_text(font, huge, size, 200.0f, layout, 3);
    EXPECT_LT(layout.glyphs.size(), 100u);
    EXPECT_FLOAT_EQ(layout.size.y, 3 * line);
}

// max counts code points, with the ellipsis as one of them: "Annabel" to 5 keeps four letters and
// adds it. Blanks left at the cut are dropped, so "Ann  Lee" to 6 comes out as four code points,
// shorter than permitted. Malformed bytes pass through unchanged.
TEST(CutText, KeepsWholeCodePointsAndCountsTheEllipsis) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Ann", 5, "Ann"},
        {"Annie", 5, "Annie"},
        {"Annabel", 5, "Anna…"},
        {"Ann  Lee", 6, "Ann…"},
        {"ØØØØØØ", 3, "ØØ…"},
        {"Zoë Ødegaard", 4, "Zoë…"},
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80x", 2, "\xF0\x9F\x98\x80…"},
        {"\xC3(abc", 2, "\xC3…"},  // a malformed byte counts as one code point
        {"Ann", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cut_text(c.text, c.max), c.expected) << c.text << " to " << c.max;
    }
}

// Each control character becomes one space before anything is counted, so "Bob" with five newlines
// is eight code points and gets cut at 4. Spaces at the end stay if no cut is needed, as in "Ann
// Lee ". Unlike cut_text, a malformed byte comes out as U+FFFD.
TEST(CutLine, ShowsControlCharactersAsSpacesThenCuts) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Ann Lee", 24, "Ann Lee"},
        {"W\nW\nW", 24, "W W W"},
        {"Ann\tLee\r", 24, "Ann Lee "},
        {"Bob\n\n\n\n\n", 4, "Bob…"},  // the spaces they become go before the ellipsis
        {"\xC2\x85x\x7F", 24, " x "},  // C1 controls and DEL too
        {"Zoë Ødegaard", 4, "Zoë…"},
        {"\xC3(abc", 2, "\xEF\xBF\xBD…"},
        {"Ann", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cut_line(c.text, c.max), c.expected) << c.text << " to " << c.max;
    }
}

TEST(Font, MetricsCacheStaysBounded) {
    Font font = Font::default_font();
    // These are 20000 different code points, so a cache that only grew would end far above the
    // 4096 checked below.
    for (char32_t c = 0x100; c < 0x100 + 20000; ++c) {
        font.glyph(c);
    }
    EXPECT_LE(font.cached_glyphs(), 4096u);
}

namespace {

// caret and anchor are byte offsets, and the selection is the range between them, in either order;
// equal offsets mean no selection. The limit counts code points. Nothing is checked here, so a
// case can put the caret inside a code point.
TextInput input_with(std::string value, std::size_t caret, std::size_t anchor,
                     std::optional<std::size_t> limit = std::nullopt) {
    TextInput in;
    in.value = std::move(value);
    in.caret = caret;
    in.anchor = anchor;
    in.max_chars = limit;
    return in;
}

}  // namespace

TEST(TextInput, EditingKeepsWholeCodePointsAndTheLimit) {
    enum class Op { Type, Paste, Key };
    // text matters only to Type and Paste, key and shift only to Key; the other operations ignore
    // them, which is why those cases pass {} and false. The last three fields are the expected
    // state, with offsets in bytes.
    struct Case {
        std::string name;
        TextInput before;
        Op op;
        std::string text;
        EditKey key = EditKey::Backspace;
        bool shift = false;
        std::string value;
        std::size_t caret;
        std::size_t anchor;
    };
    // Three bytes but one code point, which separates offsets from the limit: two of these plus a
    // two-byte é end at offset 8 yet count as three. With the caret at 2 in "a" plus this,
    // Backspace first falls back to 1, then removes the a.
    const std::string euro = "\xE2\x82\xAC";
    const std::vector<Case> cases = {
        {"typing inserts at the caret",
         input_with("Ann", 1, 1),
         Op::Type,
         "x",
         {},
         false,
         "Axnn",
         2,
         2},
        {"a new input's caret is at the end",
         TextInput{.value = "Ann"},
         Op::Type,
         "!",
         {},
         false,
         "Ann!",
         4,
         4},
        {"typing replaces the selection",
         input_with("Ann", 0, 3),
         Op::Type,
         "B",
         {},
         false,
         "B",
         1,
         1},
        {"the limit counts code points",
         input_with(euro + euro, 6, 6, 3),
         Op::Type,
         "é",
         {},
         false,
         euro + euro + "é",
         8,
         8},
        {"a typed character past the limit is refused",
         input_with("abc", 3, 3, 3),
         Op::Type,
         "d",
         {},
         false,
         "abc",
         3,
         3},
        {"of several typed characters those past the limit are refused",
         input_with("ab", 2, 2, 3),
         Op::Type,
         "cd",
         {},
         false,
         "abc",
         3,
         3},
        {"control characters are never typed",
         input_with("", 0, 0),
         Op::Type,
         "a\tb\n",
         {},
         false,
         "ab",
         2,
         2},
        {"a paste that fits goes in whole",
         input_with("ab", 1, 1, 5),
         Op::Paste,
         "xyz",
         {},
         false,
         "axyzb",
         4,
         4},
        {"a paste past the limit is refused whole",
         input_with("ab", 2, 2, 4),
         Op::Paste,
         "xyz",
         {},
         false,
         "ab",
         2,
         2},
        {"a paste may replace a selection to fit",
         input_with("abcd", 0, 2, 4),
         Op::Paste,
         "xy",
         {},
         false,
         "xycd",
         2,
         2},
        {"line breaks leave a pasted line",
         input_with("", 0, 0),
         Op::Paste,
         "Ann\r\n",
         {},
         false,
         "Ann",
         3,
         3},
        {"invalid pasted bytes become replacement characters",
         input_with("", 0, 0),
         Op::Paste,
         "a\xFF",
         {},
         false,
         "a\xEF\xBF\xBD",
         4,
         4},
        {"Backspace removes a whole code point", input_with("a" + euro, 4, 4), Op::Key, "",
         EditKey::Backspace, false, "a", 1, 1},
        {"Backspace from inside a code point removes the one before it",
         input_with("a" + euro, 2, 2), Op::Key, "", EditKey::Backspace, false, euro, 0, 0},
        {"Backspace at the start does nothing", input_with("ab", 0, 0), Op::Key, "",
         EditKey::Backspace, false, "ab", 0, 0},
        {"Delete removes the code point after the caret", input_with(euro + "b", 0, 0), Op::Key, "",
         EditKey::Delete, false, "b", 0, 0},
        {"Delete removes the selection", input_with("abcd", 3, 1), Op::Key, "", EditKey::Delete,
         false, "ad", 1, 1},
        {"Left steps over a whole code point", input_with("a" + euro, 4, 4), Op::Key, "",
         EditKey::Left, false, "a" + euro, 1, 1},
        {"Shift+Left extends the selection", input_with("abc", 3, 3), Op::Key, "", EditKey::Left,
         true, "abc", 2, 3},
        {"Right collapses a selection to its end", input_with("abc", 0, 2), Op::Key, "",
         EditKey::Right, false, "abc", 2, 2},
        {"Shift+Home selects to the start", input_with("abc", 2, 2), Op::Key, "", EditKey::Home,
         true, "abc", 0, 2},
        {"End moves to the end", input_with("abc", 0, 0), Op::Key, "", EditKey::End, false, "abc",
         3, 3},
        {"Ctrl+A selects everything", input_with("abc", 1, 1), Op::Key, "", EditKey::SelectAll,
         false, "abc", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The edit functions change the input in place, so each case works on a copy.
        TextInput in = c.before;
        switch (c.op) {
            case Op::Type:
                // Typing and pasting differ at the limit: typing keeps the characters that still
                // fit, while a paste goes in whole or not at all. A selection being replaced is
                // not counted, so pasting two characters over two of "abcd" fits a limit of 4.
                type_text(in, c.text);
                break;
            case Op::Paste:
                paste_text(in, c.text);
                break;
            case Op::Key:
                apply_edit_key(in, c.key, c.shift);
                break;
        }
        EXPECT_EQ(in.value, c.value);
        // Refused edits are checked here as well: they must leave caret and anchor where they
        // were. With shift only the caret moves, so Shift+Left from 3 gives caret 2 and anchor 3.
        EXPECT_EQ(in.caret, c.caret);
        EXPECT_EQ(in.anchor, c.anchor);
    }
}

TEST(TextInput, TextSetByCodeIsNeverCutButCannotGrowPastTheLimit) {
    // Six characters against a limit of 4, a state that typing could not reach but code can set.
    TextInput in = input_with("abcdef", 6, 6, 4);
    EXPECT_FALSE(type_text(in, "g"));
    // Deleting has to work while the value is still too long: five characters remain, one above
    // the limit, and the edit is reported as a change. Trimming to the limit here would lose text
    // the user did not delete.
    EXPECT_TRUE(apply_edit_key(in, EditKey::Backspace, false));
    EXPECT_EQ(in.value, "abcde");
}
