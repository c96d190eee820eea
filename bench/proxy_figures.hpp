#pragma once

namespace zorvane::bench {

// Pages through Debian's nginx (the README's location block) beside pages straight at the
// server: the first picture and the make menu after the WebSocket opens, and key-down to drawn
// frame in Chromium.
void print_proxy_figures();

}  // namespace zorvane::bench
