/*
 * Turns the argument list into a finished startup plan or a single error text. plan_startup first
 * runs parse_options, which walks the arguments once and hands numeric values to parse_count or
 * parse_seconds. Checks that need more than one option, or a conversion to a duration, run after
 * that walk, so they do not depend on the order in which the options were typed. Failures travel
 * as the error alternative of a variant, and each step returns at the first one it meets.
 */
#include "launch_options.hpp"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace harrowfen_client {

namespace {

// In seconds. plan_startup applies it when --screenshot comes without --screenshot-after; the
// parsed options keep the empty value.
constexpr float default_screenshot_after = 8.0f;

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The cast matters where char is signed: std::tolower is undefined for negative values
        // other than EOF, which bytes above 127 would give.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// A plain ASCII range test, so the result depends neither on the locale nor on the sign of char.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Decimal float syntax: [sign] (digits [. digits] | . digits) [(e|E) [sign] digits], or the
// spellings inf, infinity and nan in any case after an optional sign.
bool is_float_syntax(std::string_view s) {
    // One index moves forward over each part as it is recognised. The text is valid only if the
    // index ends at its length: "1.5s" stops at 3 of 4 and is refused.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    // The words must fill everything after the sign, so "-inf" passes here while "infx" falls
    // through and fails for want of digits.
    const std::string_view rest = s.substr(i);
    if (equals_ignoring_case(rest, "inf") || equals_ignoring_case(rest, "infinity") ||
        equals_ignoring_case(rest, "nan")) {
        return true;
    }
    // Counts digits on both sides of the point together, so "5." and ".5" pass but "." does not.
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) {
        ++i, ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) {
            ++i, ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        // An exponent needs a digit of its own: "1e" and "1e+" are refused, although strtof would
        // read the 1 and stop there.
        std::size_t exponent_digits = 0;
        while (i < s.size() && is_digit(s[i])) {
            ++i, ++exponent_digits;
        }
        if (exponent_digits == 0) {
            return false;
        }
    }
    return i == s.size();
}

}  // namespace

std::variant<std::uint32_t, std::string> parse_count(const std::string& text) {
    std::string_view digits = text;
    // One leading plus is dropped. A lone "+" then leaves nothing and counts as an invalid digit,
    // while "-1" fails in the loop at its minus sign.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::string(text.empty() ? "cannot parse a number from an empty value"
                                        : "invalid digit found");
    }
    // Wider than the result so that the range check can follow the arithmetic. Before each step
    // the value is at most 4294967295, so ten times that plus 9 still fits. For "4294967296" the
    // last step gives 429496729 * 10 + 6, one above the limit, and the text is refused.
    std::uint64_t value = 0;
    for (char c : digits) {
        if (!is_digit(c)) {
            return std::string("invalid digit found");
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX) {
            return std::string("number too large to fit in 32 bits");
        }
    }
    return static_cast<std::uint32_t>(value);
}

std::variant<float, std::string> parse_seconds(const std::string& text) {
    if (text.empty()) {
        return std::string("cannot parse a number from an empty value");
    }
    // Has to come before strtof, which by itself skips leading white space, reads hexadecimal and
    // ignores trailing text. Negative numbers, infinities and nan pass this check.
    if (!is_float_syntax(text)) {
        return std::string("invalid float literal");
    }
    // strtof follows the C locale's decimal point; the program never changes the locale, so
    // it is always '.'. Values beyond the float range become infinities, which later fail as
    // durations.
    return std::strtof(text.c_str(), nullptr);
}

std::variant<LaunchOptions, LaunchError> parse_options(std::span<const std::string> args) {
    LaunchOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves i onto the value, so the loop's own increment then steps past it. It must be
        // called once per option. The next argument is taken whatever it looks like: "--name
        // --log-fps" sets the name to "--log-fps".
        auto value = [&]() -> const std::string* {
            return i + 1 < args.size() ? &args[++i] : nullptr;
        };
        // arg is bound to the element and not to i, so the message still names the option after
        // value() has run.
        auto missing = [&arg] { return LaunchError{arg + " needs a value"}; };

        if (arg == "--log-fps") {
            options.log_fps = true;
        } else if (arg == "--playground") {
            options.offline_playground = true;
        } else if (arg == "--quick-raid") {
            // Both quick options write the same field, so the later one on the command line wins.
            options.quick = harrowfen_shared::MapKind::Raid;
        } else if (arg == "--quick-playground") {
            options.quick = harrowfen_shared::MapKind::Playground;
        } else if (arg == "--name" || arg == "--server" || arg == "--screenshot" ||
                   arg == "--movement-tuning") {
            const std::string* v = value();
            if (v == nullptr) {
                return missing();
            }
            // All four fields have the same type, so the conditional yields a reference to the
            // chosen one. Repeating an option overwrites its earlier value.
            auto& field = arg == "--name"         ? options.name
                          : arg == "--server"     ? options.server
                          : arg == "--screenshot" ? options.screenshot
                                                  : options.movement_tuning;
            field = *v;
        } else if (arg == "--screenshot-count") {
            const std::string* v = value();
            if (v == nullptr) {
                return missing();
            }
            auto parsed = parse_count(*v);
            // The reason completes the message: "abc" gives "--screenshot-count takes a number:
            // invalid digit found".
            if (auto* reason = std::get_if<std::string>(&parsed)) {
                return LaunchError{"--screenshot-count takes a number: " + *reason};
            }
            options.screenshot_count = std::get<std::uint32_t>(parsed);
        } else if (arg == "--screenshot-after" || arg == "--screenshot-interval") {
            const std::string* v = value();
            if (v == nullptr) {
                return missing();
            }
            auto parsed = parse_seconds(*v);
            if (auto* reason = std::get_if<std::string>(&parsed)) {
                return LaunchError{arg + " takes seconds: " + *reason};
            }
            (arg == "--screenshot-after" ? options.screenshot_after : options.screenshot_interval) =
                std::get<float>(parsed);
        } else {
            // Stray words without dashes and the --option=value form end up here too.
            return LaunchError{"unknown option " + arg + "; see the top of client/src/main"};
        }
    }
    return options;
}

std::variant<StartupPlan, LaunchError> plan_startup(std::span<const std::string> args) {
    auto parsed = parse_options(args);
    if (auto* error = std::get_if<LaunchError>(&parsed)) {
        return *error;
    }
    StartupPlan plan{std::get<LaunchOptions>(std::move(parsed)), std::nullopt};
    // Refers to the options already moved into the plan; parsed is not read again after the move.
    const LaunchOptions& o = plan.options;
    if (o.quick && !o.name) {
        return LaunchError{"--quick-raid and --quick-playground need --name"};
    }
    // Without --screenshot a --screenshot-after value is never converted, so a delay that would
    // fail as a duration goes unreported and screenshot_delay stays empty.
    if (o.screenshot) {
        const auto delay =
            engine::app::duration_from_secs(o.screenshot_after.value_or(default_screenshot_after));
        if (const auto* error = std::get_if<engine::app::DurationError>(&delay)) {
            return LaunchError{error->message};
        }
        plan.screenshot_delay = std::get<engine::app::Nanos>(delay);
    }
    return plan;
}

}  // namespace harrowfen_client
