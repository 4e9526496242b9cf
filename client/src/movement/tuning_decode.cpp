// The tuning document's decoder: the TOML reader's tree walked against the schema, with the
// exact messages for every fault. Pure: no file access, no logging, so the build can run it too.
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "movement/tuning_decode.hpp"
#include "movement/tuning_schema.hpp"

static_assert(TOML_EXCEPTIONS, "the decoder reads syntax errors from toml::parse_error");

namespace harrowfen_client::movement {

namespace {

using schema::for_each_table;
using schema::Table;
using schema::table_count;

using Error = std::optional<std::string>;

std::string backquoted(std::string_view name) {
    return fmt::format("`{}`", name);
}

// "one of `a`, `b`, `c`"
template <class Names>
std::string one_of(const Names& names) {
    std::string list = "one of ";
    bool first = true;
    for (std::string_view name : names) {
        if (!first) {
            list += ", ";
        }
        first = false;
        list += backquoted(name);
    }
    return list;
}

std::string unknown_field(std::string_view found, const std::string& expected) {
    return fmt::format("unknown field `{}`, expected {}", found, expected);
}

std::string missing_field(std::string_view name) {
    return fmt::format("missing field `{}`", name);
}

// A float as the document's reader would show it back: the shortest digits that read back
// as the same value, never in exponent form, and always with a decimal point.
std::string float_text(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    std::array<char, 400> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::fixed);
    std::string text(buffer.data(), written.ptr);
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

// The string in double quotes with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default: {
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x20 || byte == 0x7f) {
                    out += fmt::format("\\u{{{:x}}}", byte);
                } else {
                    out += c;
                }
            }
        }
    }
    out += '"';
    return out;
}

bool is_date_time(const toml::node& node) {
    return node.is_date() || node.is_time() || node.is_date_time();
}

// What was found where something else was expected, for "invalid type: {}, expected {}".
std::string found_text(const toml::node& node) {
    if (const auto* value = node.as_boolean()) {
        return fmt::format("boolean `{}`", value->get());
    }
    if (const auto* value = node.as_integer()) {
        return fmt::format("integer `{}`", value->get());
    }
    if (const auto* value = node.as_floating_point()) {
        return fmt::format("floating point `{}`", float_text(value->get()));
    }
    if (const auto* value = node.as_string()) {
        return fmt::format("string {}", quoted(value->get()));
    }
    if (node.is_array()) {
        return "sequence";
    }
    return "map";  // a table, or a date-time read as one
}

std::string invalid_type(const toml::node& node, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found_text(node), expected);
}

// Rounds to nearest like an IEEE conversion, made explicit because a double beyond the float
// range does not convert to a float with defined behaviour.
float nearest_float(double value) {
    constexpr double halfway_past_max = 0x1.ffffffp127;  // rounds up to infinity from here
    const double magnitude = std::fabs(value);
    if (std::isfinite(value) && magnitude > std::numeric_limits<float>::max()) {
        const float saturated = magnitude >= halfway_past_max
                                    ? std::numeric_limits<float>::infinity()
                                    : std::numeric_limits<float>::max();
        return std::signbit(value) ? -saturated : saturated;
    }
    return static_cast<float>(value);
}

Error decode_f32(const toml::node& node, float& out) {
    if (const auto* value = node.as_integer()) {
        out = static_cast<float>(value->get());  // straight from int64: no double rounding
        return std::nullopt;
    }
    if (const auto* value = node.as_floating_point()) {
        out = nearest_float(value->get());
        return std::nullopt;
    }
    return invalid_type(node, "f32");
}

template <class Record, std::size_t N>
Error decode_record(const toml::node& node, const Table<Record, N>& table, Record& out) {
    if (const auto* keys = node.as_table()) {
        std::array<bool, N> seen{};
        for (const auto& [key, value] : *keys) {
            std::size_t index = 0;
            while (index < N && table.fields[index].key != key.str()) {
                ++index;
            }
            if (index == N) {
                std::array<std::string_view, N> names{};
                for (std::size_t i = 0; i < N; ++i) {
                    names[i] = table.fields[i].key;
                }
                return unknown_field(key.str(), one_of(names));
            }
            if (auto error = decode_f32(value, out.*(table.fields[index].member))) {
                return error;
            }
            seen[index] = true;
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (!seen[i]) {
                return missing_field(table.fields[i].key);
            }
        }
        return std::nullopt;
    }
    if (const auto* values = node.as_array()) {
        for (std::size_t i = 0; i < N; ++i) {
            if (i >= values->size()) {
                return fmt::format("invalid length {}, expected struct {} with {} elements",
                                   values->size(), table.type, N);
            }
            if (auto error = decode_f32(*values->get(i), out.*(table.fields[i].member))) {
                return error;
            }
        }
        return std::nullopt;
    }
    if (is_date_time(node)) {
        return fmt::format("invalid type: date-time, expected struct {}", table.type);
    }
    return invalid_type(node, fmt::format("struct {}", table.type));
}

// The reader refuses a float literal beyond the double range while parsing; that case gets the
// decoder's own message, every other syntax error keeps the reader's description.
std::string syntax_error_text(std::string_view description) {
    constexpr std::string_view prefix = "Error while parsing floating-point: '";
    constexpr std::string_view suffix = "' could not be interpreted as a value";
    if (description.starts_with(prefix) && description.ends_with(suffix) &&
        description.size() > prefix.size() + suffix.size()) {
        const std::string_view literal =
            description.substr(prefix.size(), description.size() - prefix.size() - suffix.size());
        double ignored = 0;
        const auto read = std::from_chars(literal.data(), literal.data() + literal.size(), ignored);
        // The reader turns an underflow into zero, so a literal out of range here overflowed.
        if (read.ec == std::errc::result_out_of_range) {
            return "floating-point number overflowed";
        }
    }
    return std::string(description);
}

}  // namespace

TuningResult parse_tuning_text(std::string_view text) {
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& error) {
        return TuningResult::failure(syntax_error_text(error.description()));
    }

    MovementTuning tuning;
    std::array<bool, table_count> seen{};
    for (const auto& entry : root) {
        const std::string_view name = entry.first.str();
        const toml::node& value = entry.second;
        Error error;
        bool known = false;
        for_each_table([&](const auto& table, std::size_t index) {
            if (!known && table.name == name) {
                known = true;
                seen[index] = true;
                error = decode_record(value, table, tuning.*(table.record));
            }
        });
        if (!known) {
            std::array<std::string_view, table_count> names{};
            for_each_table(
                [&](const auto& table, std::size_t index) { names[index] = table.name; });
            return TuningResult::failure(unknown_field(name, one_of(names)));
        }
        if (error) {
            return TuningResult::failure(*error);
        }
    }

    Error missing;
    for_each_table([&](const auto& table, std::size_t index) {
        if (!missing && !seen[index]) {
            missing = missing_field(table.name);
        }
    });
    if (missing) {
        return TuningResult::failure(*missing);
    }
    return TuningResult::success(tuning);
}

}  // namespace harrowfen_client::movement
