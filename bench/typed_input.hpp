#pragma once

#include <string_view>

namespace zorvane::bench {

// What a user types at an xterm: text, UTF-8, Enter, cursor and function keys with and without
// modifiers, a modifyOtherKeys key and a kitty protocol key.
constexpr std::string_view typed_bytes =
    "Motorola 8800X\r\xc3\xa9\x1b[A\x1b[B\x1bOP\x1b[15~\x1b[1;5D\x1b[1;2P\x1b[27;5;9~\x1b[97;5u"
    "qwerty\x1b[H\x1b[F\x1b[5~\x1b[6~\t\x7f";

}  // namespace zorvane::bench
