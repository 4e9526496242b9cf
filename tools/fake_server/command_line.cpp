/*
 * Turns the program's arguments into Settings and writes the help, both from one table. Each entry
 * of the table joins an option's spelling, the placeholder for its value, its help line and a
 * function that checks the value and stores it. The parser looks each argument up there, takes the
 * next argument as the value when the entry has a placeholder, and gives up with a message at the
 * first thing wrong. The help walks the same entries in order, so a new entry is both parsed and
 * documented.
 */
#include "command_line.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "game.hpp"

namespace harrowfen_fake_server {

namespace {

// A whole number in decimal digits only, at most `max`.
template <class T>
bool whole(std::string_view text, std::uint64_t max, T& out) {
    // The parse goes into 64 bits first, so the range check comes before the cast to T; `max` must
    // therefore fit in T. With a `max` of 65535, "65536" is refused here rather than wrapping to
    // 0.
    std::uint64_t n = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, n);
    // from_chars stops at the first character it cannot use and still reports success, so "80x" is
    // caught only by `stop != end`. A sign or a leading space is an error for an unsigned number,
    // and so is a value past 64 bits. On failure `out` keeps its old value.
    if (text.empty() || error != std::errc{} || stop != end || n > max) {
        return false;
    }
    out = static_cast<T>(n);
    return true;
}

// A finite decimal number from 0 to `max` (and above 0 if `positive`).
bool number(std::string_view text, double max, double& out, bool positive = false) {
    double n = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, n);
    // from_chars also reads "inf", "nan" and exponents such as "1e3". NaN compares false with
    // everything, so neither `n < 0` nor `n > max` would stop it; isfinite does.
    if (text.empty() || error != std::errc{} || stop != end || !std::isfinite(n) || n < 0 ||
        n > max || (positive && n == 0)) {
        return false;
    }
    out = n;
    return true;
}

// Longer than any test or a game wants, short enough for every clock the server keeps.
constexpr double max_seconds = 1e7;

// The optional keeps "not given" apart from zero: `--drop-after 0` sets it to 0, which drops the
// connection as soon as it is open, while leaving the option out leaves it empty. A refused value
// does not touch `out`.
bool seconds(std::string_view text, std::optional<double>& out) {
    double n = 0;
    if (!number(text, max_seconds, n)) {
        return false;
    }
    out = n;
    return true;
}

// Longest text a --long-... option makes, in code points.
constexpr std::uint64_t max_text = 100'000'000;

// The member to fill is a template argument rather than a captured value, so each use is a plain
// function that fits the `set` pointer of Option.
template <std::size_t HostileTexts::*text>
bool set_length(Settings& s, std::string_view v) {
    return whole(v, max_text, s.script.hostile.*text);
}

// `set` is a bare function pointer, so a setter may be a lambda only if it captures nothing. An
// empty `value` is what tells the parser not to take the next argument.
struct Option {
    std::string_view section;
    std::string_view name;
    std::string_view value;  // what it takes, as the help shows it; empty for a flag
    std::string_view help;
    // Stores the value (ignored by a flag); false when the value is not one it takes.
    bool (*set)(Settings&, std::string_view);
};

// Options of one section must stand together in the table, since the help prints a heading each
// time the section changes.
constexpr std::string_view where = "Where it listens and what it records:";
constexpr std::string_view game = "The game it plays (the default script):";
constexpr std::string_view scripts = "Other scripts, for tests:";

// Table order is the order of the help. Most flag setters return the assignment itself, which is
// true and so also means the option was accepted. The views point at string literals, which live
// as long as the program.
const std::array options = {
    Option{where, "--port", "N",
           "TCP port on 127.0.0.1, up to 65535; 0 (the default) takes any free one",
           [](Settings& s, std::string_view v) { return whole(v, 65535, s.script.port); }},
    Option{where, "--tls", "", "serve wss:// with the built-in test certificate",
           [](Settings& s, std::string_view) { return s.script.tls = true; }},
    Option{where, "--ca-file", "FILE",
           "with --tls, write the test authority the client is to trust (PEM) to FILE",
           [](Settings& s, std::string_view v) {
               // An empty path already means that no file is wanted, so an empty FILE is refused
               // rather than quietly doing nothing. The path is stored before the check, which
               // does not matter: a refusal makes the parser return the message and discard the
               // settings.
               s.ca_path = v;
               return !v.empty();
           }},
    Option{where, "--record", "FILE",
           "append a line to FILE for every connection, client frame and end",
           [](Settings& s, std::string_view v) {
               s.record_path = v;
               return !v.empty();
           }},
    Option{game, "--raid-seconds", "S", "a raid's length after the squad wait (default 300)",
           [](Settings& s, std::string_view v) {
               return number(v, max_seconds, s.script.raid_seconds);
           }},
    Option{game, "--zombies", "N", "zombies in a raid on the raid map, up to 100000 (default 5)",
           [](Settings& s, std::string_view v) { return whole(v, 100'000, s.script.zombies); }},
    Option{game, "--harmless", "", "the zombies never notice the player",
           [](Settings& s, std::string_view) { return s.script.harmless = true; }},
    Option{game, "--extract-at-end", "",
           "a raid whose time runs out ends Extracted rather than Missing in Action",
           [](Settings& s, std::string_view) { return s.script.extract_at_end = true; }},
    Option{game, "--teammates", "N", "scripted teammates in every raid, up to 100000 (default 1)",
           [](Settings& s, std::string_view v) { return whole(v, 100'000, s.script.teammates); }},
    Option{game, "--snapshot-hz", "HZ", "raid snapshots per second, up to 10000 (default 20)",
           [](Settings& s, std::string_view v) {
               // The last argument refuses 0, because the time between snapshots is one divided by
               // this rate.
               return number(v, 10'000, s.script.snapshot_hz, true);
           }},
    Option{scripts, "--no-play", "", "send nothing on opening and answer no request; only record",
           [](Settings& s, std::string_view) {
               // This flag clears its setting, so the value of the assignment would be false and
               // read as a refusal; success is returned separately.
               s.script.play = false;
               return true;
           }},
    Option{scripts, "--stall", "", "accept connections and never answer the opening handshake",
           [](Settings& s, std::string_view) { return s.script.stall_handshake = true; }},
    Option{scripts, "--silent", "",
           "complete the handshake, then send and read nothing (pings go unanswered)",
           [](Settings& s, std::string_view) { return s.script.silent = true; }},
    Option{scripts, "--garbage", "",
           "follow the welcome with undecodable binary frames and a text frame",
           [](Settings& s, std::string_view) { return s.script.garbage = true; }},
    Option{scripts, "--disconnect-after", "S",
           "S seconds after opening, send Disconnecting and close the connection",
           [](Settings& s, std::string_view v) { return seconds(v, s.script.disconnect_after); }},
    Option{scripts, "--reason", "TEXT",
           "the reason Disconnecting gives (default \"The server is restarting.\")",
           [](Settings& s, std::string_view v) {
               // Unlike a path, an empty text is accepted here: the reason is then sent empty.
               s.script.disconnect_reason = v;
               return true;
           }},
    Option{scripts, "--reconnect", "", "Disconnecting lets the client reconnect",
           [](Settings& s, std::string_view) { return s.script.disconnect_reconnect = true; }},
    Option{scripts, "--close-lag", "S",
           "with --disconnect-after, close TCP S seconds after the close frame",
           [](Settings& s, std::string_view v) { return seconds(v, s.script.close_lag); }},
    Option{scripts, "--drop-after", "S",
           "S seconds after opening, drop the TCP connection without a close frame",
           [](Settings& s, std::string_view v) { return seconds(v, s.script.drop_after); }},
    Option{scripts, "--deaf-in-raid", "",
           "read nothing after the first ReportPlayerState (a close goes unanswered)",
           [](Settings& s, std::string_view) { return s.script.deaf_in_raid = true; }},
    Option{scripts, "--flood-profile", "SIDE",
           "ProfileUpdated with a SIDE x SIDE stash (1 to 255), back to back",
           [](Settings& s, std::string_view v) {
               // A local takes the number first, because `whole` accepts 0 and a stash without
               // cells must be refused before `flood_side` is set. Setting it is what turns the
               // flood on.
               std::uint8_t side = 0;
               if (!whole(v, 255, side) || side == 0) {
                   return false;
               }
               s.script.flood_side = side;
               return true;
           }},
    Option{scripts, "--long-notice", "N",
           "an ErrorNotice N code points long right after the welcome",
           set_length<&HostileTexts::notice>},
    Option{scripts, "--long-leave-reason", "N", "every PartyLeft reason N code points long",
           set_length<&HostileTexts::leave_reason>},
    Option{scripts, "--long-party-code", "N", "every party's code N code points long",
           set_length<&HostileTexts::party_code>},
    Option{scripts, "--long-member-names", "N", "every party member's name N code points long",
           set_length<&HostileTexts::member_names>},
    Option{scripts, "--long-item-names", "N",
           "an item of an unknown id N code points long in the stash and the backpack",
           set_length<&HostileTexts::item_names>},
    Option{scripts, "--long-survivor-name", "N", "the profile's name N code points long",
           set_length<&HostileTexts::survivor_name>},
    Option{scripts, "--long-teammate-names", "N", "every raid teammate's name N code points long",
           set_length<&HostileTexts::teammate_names>},
    Option{scripts, "--line-breaks", "",
           "every --long-... text is \"W\", a line break, \"W\", ... instead of words",
           [](Settings& s, std::string_view) { return s.script.hostile.line_breaks = true; }},
    Option{scripts, "--party-members", "N",
           "every party sent has at least N members, up to 1000000: made-up ones, not ready",
           [](Settings& s, std::string_view v) {
               return whole(v, 1'000'000, s.script.party_members);
           }},
    Option{scripts, "--full-stash", "",
           "a new profile's stash holds an item in each of 255 x 255 cells",
           [](Settings& s, std::string_view) { return s.script.full_stash = true; }},
    Option{scripts, "--help", "", "print this and end",
           [](Settings& s, std::string_view) { return s.help = true; }},
};

}  // namespace

// An error anywhere wins over the settings read so far, even over --help: `--help --bogus` gives
// the message about --bogus.
std::variant<Settings, std::string> parse_command_line(const std::vector<std::string_view>& args) {
    Settings settings;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const Option* option = nullptr;
        for (const Option& o : options) {
            // The loop does not stop at a match, so a later entry of the same name would win; the
            // names in the table are distinct. The whole argument must match, so `--port=80` is
            // unknown.
            option = o.name == arg ? &o : option;
        }
        if (option == nullptr) {
            return fmt::format("unknown option {}", arg);
        }
        std::string_view value;
        // The next argument is taken as it stands, even when it looks like an option: `--reason
        // --tls` makes "--tls" the reason and does not turn TLS on.
        if (!option->value.empty()) {
            if (i + 1 == args.size()) {
                return fmt::format("{} needs a value ({})", arg, option->value);
            }
            value = args[++i];
        }
        // For `--port 70000` the message begins: --port cannot take "70000"; --port N: TCP port on
        // 127.0.0.1.
        if (!option->set(settings, value)) {
            return fmt::format("{} cannot take \"{}\"; {} {}: {}", arg, value, arg, option->value,
                               option->help);
        }
    }
    // Checked once every argument is read, so --ca-file may come before or after --tls.
    if (!settings.ca_path.empty() && !settings.script.tls) {
        return std::string("--ca-file goes with --tls");
    }
    return settings;
}

// The numbers in the text come from a default RaidRules, so they follow the rules when those
// change. The arguments fill the placeholders by position: a reworded text must keep the five in
// the same order.
std::string help_text() {
    const RaidRules r;
    std::string text = fmt::format(
        "harrowfen_fake_server: a scripted stand-in for the Harrowfen game server, for tests\n"
        "and for playing the client on this machine. It serves ws://127.0.0.1:PORT/ws, prints\n"
        "the port it took as its first line, and runs until SIGINT or SIGTERM (Ctrl-C).\n"
        "\n"
        "By default it plays: a survivor gets a stash to move items from, kept by name while the\n"
        "server runs; a party created gets a random code and the player leads it; a party\n"
        "joined by a code is led by a made-up friend, Bo, who is ready and never starts a\n"
        "raid. A raid on the playground course, walled in at its edges, begins with a {} s\n"
        "wait for the squad. Then zombies give chase to a player within {} m and bite within\n"
        "reach (health {}, {} a second for each biting zombie), and one the client reports hit\n"
        "dies; standing {} s in the extraction zone, behind the spawn point past the tunnel, gets\n"
        "the player out; a scripted teammate, Bo, follows. The raid ends Extracted, Killed in\n"
        "Action or, when its time runs out, Missing in Action, and the profile's counters and\n"
        "backpack follow. The movement playground has neither zombies nor a clock: its pad ends\n"
        "the visit, which the profile does not count.\n"
        "\n"
        "Usage: harrowfen_fake_server [OPTION]...\n",
        r.squad_wait, r.zombie_sight, r.health, r.zombie_damage, r.extraction_time);
    // Starts empty, so the first option differs from it and gets its heading.
    std::string_view section;
    for (const Option& o : options) {
        if (o.section != section) {
            section = o.section;
            text += fmt::format("\n{}\n", section);
        }
        const std::string usage =
            o.value.empty() ? std::string(o.name) : fmt::format("{} {}", o.name, o.value);
        // The usage is padded to 24 columns to line up the help texts. A longer one is not cut; it
        // only pushes its own help to the right.
        text += fmt::format("  {:<24} {}\n", usage, o.help);
    }
    return text;
}

}  // namespace harrowfen_fake_server
