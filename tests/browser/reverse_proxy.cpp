#include "reverse_proxy.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace zorvane::browser_e2e {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr int start_attempts = 5;
constexpr int start_limit_ms = 10000;

std::string file_text(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

sockaddr_in loopback_address(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A port no one listens on just now: the system's pick for a socket bound to port 0.
int free_port() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback_address(0);
  socklen_t length = sizeof address;
  bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

bool accepts_connections(int port) {
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopback_address(port);
  const bool connected =
      connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(client);
  return connected;
}

// The configuration: nginx in the foreground as one process, so that it runs the same for root
// (whose workers it would otherwise run as another user, who cannot reach the folder) and for
// anyone else; every path it writes in the folder.
std::string configuration(const std::string& folder, int port,
                          const std::vector<int>& upstream_ports) {
  std::string servers;
  for (const int upstream : upstream_ports) {
    servers += "    server 127.0.0.1:" + std::to_string(upstream) + ";\n";
  }
  return "daemon off;\n"
         "master_process off;\n"
         "worker_processes 1;\n"
         "pid " +
         folder +
         "/nginx.pid;\n"
         "lock_file " +
         folder +
         "/nginx.lock;\n"
         "error_log " +
         folder +
         "/error.log warn;\n"
         "events {\n    worker_connections 256;\n}\n"
         "http {\n"
         "  access_log off;\n"
         "  client_body_temp_path " +
         folder +
         "/body;\n"
         "  proxy_temp_path " +
         folder +
         "/proxy;\n"
         "  fastcgi_temp_path " +
         folder +
         "/fastcgi;\n"
         "  uwsgi_temp_path " +
         folder +
         "/uwsgi;\n"
         "  scgi_temp_path " +
         folder +
         "/scgi;\n"
         "  upstream zorvane {\n" +
         servers +
         "  }\n"
         "  server {\n"
         "    listen 127.0.0.1:" +
         std::to_string(port) +
         ";\n"
         "    include " ZORVANE_SOURCE_DIR
         "/docs/nginx-location.conf;\n"
         "  }\n"
         "}\n";
}

}  // namespace

std::unique_ptr<ReverseProxy> ReverseProxy::start(const std::vector<int>& upstream_ports,
                                                  std::string& why_not) {
  if (access(ZORVANE_NGINX, X_OK) != 0) {
    why_not = "no " ZORVANE_NGINX ": scripts/setup.sh installs Debian's nginx-light";
    return nullptr;
  }
  std::unique_ptr<ReverseProxy> proxy(new ReverseProxy());
  const char* temporary = std::getenv("TMPDIR");
  std::string pattern = std::string(temporary != nullptr ? temporary : "/tmp") + "/nginx-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    why_not = "no folder for nginx at " + pattern;
    return nullptr;
  }
  proxy->folder_ = pattern;
  // Another process may take the free port first; nginx then cannot bind it and ends.
  for (int attempt = 0; attempt < start_attempts; ++attempt) {
    if (proxy->run_on_free_port(upstream_ports, why_not)) {
      return proxy;
    }
  }
  return nullptr;
}

bool ReverseProxy::run_on_free_port(const std::vector<int>& upstream_ports, std::string& why_not) {
  port_ = free_port();
  const std::string configuration_file = folder_ + "/nginx.conf";
  std::ofstream(configuration_file) << configuration(folder_, port_, upstream_ports);
  process_ = std::make_unique<harness::PipedChild>(
      harness::Command{ZORVANE_NGINX,
                       {"-p", folder_, "-c", configuration_file, "-e", folder_ + "/error.log"},
                       harness::this_environment()},
      harness::Ending::kill, harness::StandardError::shared);
  const auto give_up = steady_clock::now() + milliseconds(start_limit_ms);
  while (steady_clock::now() < give_up) {
    if (!process_->child().running()) {
      why_not = "nginx ended: " + log();
      process_.reset();
      return false;
    }
    if (accepts_connections(port_)) {
      return true;
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
  why_not = "nginx took no connection within 10 s: " + log();
  process_.reset();
  return false;
}

ReverseProxy::~ReverseProxy() {
  process_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string ReverseProxy::log() const { return file_text(folder_ + "/error.log"); }

std::string readme_nginx_block() {
  const std::string readme = file_text(ZORVANE_SOURCE_DIR "/README.md");
  constexpr std::string_view opening = "```nginx\n";
  const std::size_t begins = readme.find(opening);
  if (begins == std::string::npos) {
    return {};
  }
  const std::size_t text_begins = begins + opening.size();
  const std::size_t ends = readme.find("```\n", text_begins);
  return ends == std::string::npos ? std::string{} : readme.substr(text_begins, ends - text_begins);
}

std::string nginx_location_block() {
  return file_text(ZORVANE_SOURCE_DIR "/docs/nginx-location.conf");
}

}  // namespace zorvane::browser_e2e
