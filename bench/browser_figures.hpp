#pragma once

namespace zorvane::bench {

// The page's figures: bytes on the wire for one Motorola sequence beside the terminal's; the
// server's CPU over 10 s and memory per session with 100 sessions at the make menu; key-down to
// drawn frame in Chromium while 100 sessions type.
void print_browser_figures();

}  // namespace zorvane::bench
