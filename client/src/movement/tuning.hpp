// Movement tuning: every constant of the body, camera feel and hands, from the built-in TOML
// document or the tuning file. The records and their decoder are in tuning_decode.hpp.
#pragma once

#include <string>
#include <string_view>

#include "movement/tuning_decode.hpp"

namespace harrowfen_client::movement {

// The log target of loading and reloading the tuning file.
inline constexpr std::string_view tuning_log_target = "harrowfen_client::movement::tuning";

// The default document, client/movement.toml as it was when the client was built. Defined by
// a dynamic initialiser: read it from functions, not from other static initialisers.
extern const std::string_view BUILT_IN_TUNING_TEXT;

// BUILT_IN_TUNING_TEXT decoded once. A built-in text that does not decode is a programming error:
// the program stops with "the built-in client/movement.toml is invalid" and the decoder's message.
const MovementTuning& built_in_tuning();

// Reads the tuning file at `path` over `tuning` and returns the status text for the player:
// - "loaded {path}" when it decodes and passes check_tuning: all values replaced;
// - "ERROR in {path}: {message} (kept previous tuning)" when it does not: `tuning` unchanged, and
//   a warning "{path}: {message}" is logged on harrowfen_client::movement::tuning;
// - "{path} not readable ({why}); using built-in tuning" for a missing file, anything but a
//   regular file, one over 1 MiB, a read failure or text that is not UTF-8: built-in values.
std::string load_tuning_file(const std::string& path, MovementTuning& tuning);

}  // namespace harrowfen_client::movement
