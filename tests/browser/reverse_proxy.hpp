#pragma once

#include <memory>
#include <string>
#include <vector>

#include "child_process.hpp"

// Debian's nginx as a child of the test, in front of servers of the console: a configuration of
// its own in a folder of its own, on a free port, with the servers' ports as one upstream and the
// README's location block (docs/nginx-location.conf) included as it stands.
namespace zorvane::browser_e2e {

class ReverseProxy {
 public:
  // Nothing when nginx does not start (why_not says why).
  static std::unique_ptr<ReverseProxy> start(const std::vector<int>& upstream_ports,
                                             std::string& why_not);
  ReverseProxy(const ReverseProxy&) = delete;
  ReverseProxy& operator=(const ReverseProxy&) = delete;
  ReverseProxy(ReverseProxy&&) = delete;
  ReverseProxy& operator=(ReverseProxy&&) = delete;
  ~ReverseProxy();

  [[nodiscard]] int port() const { return port_; }
  // What nginx has logged (its warnings and errors).
  [[nodiscard]] std::string log() const;

 private:
  ReverseProxy() = default;
  bool run_on_free_port(const std::vector<int>& upstream_ports, std::string& why_not);

  std::string folder_;
  int port_ = 0;
  std::unique_ptr<harness::PipedChild> process_;
};

// The README's one nginx block, and the location block the proxy includes.
std::string readme_nginx_block();
std::string nginx_location_block();

}  // namespace zorvane::browser_e2e
