// UTF-8 validation of text from outside: strings from the server, the tuning file.
#pragma once

#include <string_view>

namespace harrowfen_shared {

// True for well-formed UTF-8 only: no overlong forms, no surrogates, nothing above U+10FFFF, no
// sequence cut short by the end. The empty text is well formed.
bool valid_utf8(std::string_view text);

}  // namespace harrowfen_shared
