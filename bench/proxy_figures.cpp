#include "proxy_figures.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "browser/page_client.hpp"
#include "browser/page_driver.hpp"
#include "browser/reverse_proxy.hpp"
#include "browser/served_console.hpp"
#include "console/browser/page_wire.hpp"
#include "picture_sequence.hpp"

namespace zorvane::bench {

namespace {

using browser_e2e::PageClient;
using std::chrono::steady_clock;

constexpr int sessions_one_after_another = 20;
constexpr int page_key_downs = 50;
constexpr int update_limit_ms = 10000;

double median(std::vector<double> values) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double ms_since(steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(steady_clock::now() - start).count();
}

struct SessionTimes {
  std::vector<double> first_picture_ms;
  std::vector<double> make_menu_ms;
  std::vector<double> key_to_frame_ms;
};

// One session after another, from the opening of its WebSocket: its first picture, and the make
// menu with every pause cut short (Shift) and the splash answered (Enter) at each update.
void time_sessions(int port, const Cells& menu, SessionTimes& times) {
  for (int session = 0; session < sessions_one_after_another; ++session) {
    const auto opened = steady_clock::now();
    PageClient client(port, browser_e2e::own_origin(port));
    if (!client.open() || !client.read_update(update_limit_ms)) {
      return;
    }
    times.first_picture_ms.push_back(ms_since(opened));
    while (!(client.view().cells == menu)) {
      client.send_key("ShiftLeft", "Shift", browser::key_flags::shift);
      client.send_key("Enter", "Enter");
      if (!client.read_update(update_limit_ms)) {
        return;
      }
    }
    times.make_menu_ms.push_back(ms_since(opened));
    client.drop();
  }
}

void time_page(int port, SessionTimes& times) {
  std::string why_not;
  const std::unique_ptr<browser_e2e::PageDriver> page =
      browser_e2e::PageDriver::open("http://127.0.0.1:" + std::to_string(port) + "/", {}, why_not);
  if (page) {
    page->press_until_drawn("m", page_key_downs, 450);
    times.key_to_frame_ms = page->latencies_ms();
  }
}

}  // namespace

void print_proxy_figures() {
  std::string why_not;
  const std::unique_ptr<browser_e2e::ServedConsole> served =
      browser_e2e::ServedConsole::start("127.0.0.1:0", {}, why_not);
  const std::unique_ptr<browser_e2e::ReverseProxy> proxy =
      served ? browser_e2e::ReverseProxy::start({served->port()}, why_not) : nullptr;
  if (!proxy) {
    std::printf("The figures through nginx: %s\n\n", why_not.c_str());
    return;
  }
  const Cells menu = motorola_run(Polls::left_out).menu;
  SessionTimes direct;
  SessionTimes proxied;
  time_sessions(served->port(), menu, direct);
  time_sessions(proxy->port(), menu, proxied);
  time_page(served->port(), direct);
  time_page(proxy->port(), proxied);
  std::printf(
      "Pages straight at the server and through nginx, %d sessions one after another "
      "and %d key-downs in Chromium, medians:\n\n",
      sessions_one_after_another, page_key_downs);
  std::printf("| figure | direct | through nginx |\n| --- | ---: | ---: |\n");
  std::printf("| WebSocket opened to the first picture | %.2f ms | %.2f ms |\n",
              median(direct.first_picture_ms), median(proxied.first_picture_ms));
  std::printf("| WebSocket opened to the make menu, pauses cut short | %.1f ms | %.1f ms |\n",
              median(direct.make_menu_ms), median(proxied.make_menu_ms));
  std::printf("| key-down to drawn frame in the page | %.2f ms | %.2f ms |\n\n",
              median(direct.key_to_frame_ms), median(proxied.key_to_frame_ms));
}

}  // namespace zorvane::bench
