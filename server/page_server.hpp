#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/browser/page_session.hpp"

// The console served to browsers: its page over HTTP and one session of the program for each
// WebSocket the page opens.
namespace zorvane::server {

struct ServeOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;  // 0: any free port, named in the line the server prints
  int max_sessions = 16;
  // Names besides localhost that pages are served by; an IP address always is.
  std::vector<std::string> allowed_hosts;
};

// Serves until SIGINT or SIGTERM, then ends every session. Returns the exit status: 0 after the
// signal, 1 when the address cannot be bound (one line on standard error says why).
int serve(const ServeOptions& options, const browser::Program& program);

}  // namespace zorvane::server
