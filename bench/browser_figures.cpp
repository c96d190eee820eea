#include "browser_figures.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browser/page_client.hpp"
#include "browser/page_driver.hpp"
#include "browser/served_console.hpp"
#include "console/browser/page_wire.hpp"
#include "harness/child_process.hpp"
#include "page_compression.hpp"
#include "picture_figures.hpp"
#include "picture_sequence.hpp"
#include "support/scripted_run.hpp"

namespace zorvane::bench {

namespace {

using browser_e2e::PageClient;
using browser_e2e::ServedConsole;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr int sessions_at_once = 100;

// A WebSocket message from the server: two bytes of header, four past 125 bytes of payload.
std::size_t websocket_frame_bytes(std::size_t payload) { return payload + (payload < 126 ? 2 : 4); }

void print_wire_figures() {
  const MotorolaRun pictures = motorola_run(Polls::left_out);
  // The sequence begins from the last picture of the lead-in.
  const Cells& before = pictures.lead_in.back();
  std::size_t page_bytes = 0;
  std::size_t deflated_bytes = 0;
  std::size_t messages = 0;
  PageCompression compression;
  const Cells* sent = &before;
  std::vector<std::uint8_t> update;
  for (const Cells& picture : pictures.sequence) {
    update.clear();
    browser::append_picture_difference(*sent, picture, update);
    if (!update.empty()) {
      page_bytes += websocket_frame_bytes(update.size());
      deflated_bytes += websocket_frame_bytes(compression.compressed_bytes(update));
      ++messages;
    }
    sent = &picture;
  }
  std::printf("One Motorola sequence's pictures (%zu waits), from the make menu back to it:\n\n",
              pictures.sequence.size());
  std::printf("| display | bytes |\n| --- | ---: |\n");
  std::printf("| page, WebSocket messages (%zu) | %zu |\n", messages, page_bytes);
  std::printf("| page, the same messages with permessage-deflate | %zu |\n", deflated_bytes);
  std::printf("| terminal, 16 colours | %zu |\n",
              console_bytes(pictures, terminal::TerminalProfile{terminal::ColorMode::ansi16}));
  std::printf("| terminal, 24-bit colour | %zu |\n\n",
              console_bytes(pictures, terminal::TerminalProfile{terminal::ColorMode::direct_rgb}));
}

// A session hurried to the make menu (Shift in every pause, Enter at the splash), where it stays,
// reading (so that pings are answered), until it is cut.
void to_make_menu_and_stay(PageClient& client, const Cells& menu, std::atomic<int>& arrived) {
  const auto give_up = steady_clock::now() + milliseconds(120000);
  while (!(client.view().cells == menu) && steady_clock::now() < give_up) {
    client.send_key("ShiftLeft", "Shift", browser::key_flags::shift);
    client.send_key("Enter", "Enter");
    if (!client.read_update(10000)) {
      return;
    }
  }
  ++arrived;
  while (client.read_update(120000)) {
  }
}

struct SessionsAtMenu {
  std::vector<std::unique_ptr<PageClient>> clients;
  std::vector<std::thread> readers;
  std::atomic<int> arrived{0};

  void cut() {
    for (const std::unique_ptr<PageClient>& client : clients) {
      client->cut_from_elsewhere();
    }
    for (std::thread& reader : readers) {
      reader.join();
    }
  }
};

// The pages offer permessage-deflate, as browsers do, unless told otherwise.
void open_sessions(const ServedConsole& served, const Cells& menu, SessionsAtMenu& sessions,
                   PageClient::Deflate deflate = PageClient::Deflate::offered) {
  for (int session = 0; session < sessions_at_once; ++session) {
    sessions.clients.push_back(std::make_unique<PageClient>(
        served.port(), browser_e2e::own_origin(served.port()), deflate));
  }
  for (const std::unique_ptr<PageClient>& client : sessions.clients) {
    sessions.readers.emplace_back(
        [&client, &menu, &sessions] { to_make_menu_and_stay(*client, menu, sessions.arrived); });
  }
  const auto give_up = steady_clock::now() + milliseconds(180000);
  while (sessions.arrived.load() < sessions_at_once && steady_clock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(100));
  }
}

// A page's key, by the name a picture to follow gives it.
void send_named_key(PageClient& client, const std::string& name) {
  if (name == "m") {
    client.send_key("KeyM", "m");
  } else {
    client.send_key("Enter", "Enter");
  }
}

// The bytes that came on the wire for one Motorola sequence through the server, from the make
// menu back to it, each key typed once its wait's picture is there; none when one did not come.
std::optional<std::size_t> sequence_wire_bytes(const ServedConsole& served, const Cells& menu,
                                               PageClient::Deflate deflate) {
  PageClient client(served.port(), browser_e2e::own_origin(served.port()), deflate);
  const auto give_up = steady_clock::now() + milliseconds(60000);
  while (!(client.view().cells == menu) && steady_clock::now() < give_up) {
    client.send_key("ShiftLeft", "Shift", browser::key_flags::shift);
    client.send_key("Enter", "Enter");
    if (!client.read_update(10000)) {
      return std::nullopt;
    }
  }
  const std::vector<testing::ExpectedPicture> pictures =
      testing::expected_pictures(" m    ", {"Enter", "m", "Enter", "Enter", "Enter", "Enter"});
  auto picture = std::find_if(pictures.begin(), pictures.end(),
                              [&menu](const auto& each) { return each.cells == menu; });
  const std::size_t before = client.wire_bytes_received();
  for (; picture != pictures.end(); ++picture) {
    const bool last = picture + 1 == pictures.end();
    if (picture->keys.empty() && !last) {
      continue;
    }
    while (!(client.view().cells == picture->cells)) {
      if (!client.read_update(10000)) {
        return std::nullopt;
      }
    }
    for (const std::string& key : picture->keys) {
      send_named_key(client, key);
    }
  }
  return client.wire_bytes_received() - before;
}

void print_live_wire_figures(const ServedConsole& served, const Cells& menu) {
  const auto row = [](const char* what, std::optional<std::size_t> bytes) {
    if (bytes) {
      std::printf("| %s | %zu |\n", what, *bytes);
    } else {
      std::printf("| %s | a picture did not come |\n", what);
    }
  };
  row("one Motorola sequence on the wire, plain",
      sequence_wire_bytes(served, menu, PageClient::Deflate::not_offered));
  row("one Motorola sequence on the wire, permessage-deflate",
      sequence_wire_bytes(served, menu, PageClient::Deflate::offered));
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

void print_idle_figures(const ServedConsole& served, const Cells& menu) {
  const long rest_kib = served.resident_kb();
  SessionsAtMenu sessions;
  open_sessions(served, menu, sessions);
  std::this_thread::sleep_for(milliseconds(500));
  const long busy_kib = served.resident_kb();
  const double cpu_before_ms = served.cpu_ms();
  std::this_thread::sleep_for(milliseconds(10000));
  const double cpu_ms = served.cpu_ms() - cpu_before_ms;
  std::printf("| sessions at the make menu | %d of %d |\n", sessions.arrived.load(),
              sessions_at_once);
  std::printf("| server CPU over 10 s | %.0f ms |\n", cpu_ms);
  std::printf("| threads | %d |\n", served.thread_count());
  std::printf("| resident memory per session, permessage-deflate | %.0f KiB |\n",
              static_cast<double>(busy_kib - rest_kib) / sessions_at_once);
  sessions.cut();
}

// The same without compression, for comparison: pages that do not offer it.
void print_plain_memory_figure(const ServedConsole& served, const Cells& menu) {
  const long rest_kib = served.resident_kb();
  SessionsAtMenu sessions;
  open_sessions(served, menu, sessions, PageClient::Deflate::not_offered);
  std::this_thread::sleep_for(milliseconds(500));
  const long busy_kib = served.resident_kb();
  std::printf("| resident memory per session, plain | %.0f KiB |\n",
              static_cast<double>(busy_kib - rest_kib) / sessions_at_once);
  sessions.cut();
}

// The numbers of the JSON list after "name":.
std::vector<double> numbers_after(const std::string& json, const std::string& name) {
  const std::size_t at = json.find("\"" + name + "\":[");
  if (at == std::string::npos) {
    return {};
  }
  return browser_e2e::json_numbers(json.c_str() + at + name.size() + 3);
}

// The same binary in a terminal in the browser (tests/browser/terminal_peer.mjs: xterm.js and a
// pseudo-terminal relay), typing as the page does.
struct TerminalPeer {
  std::vector<double> costs;
  std::vector<double> latencies;
  std::string why_not;
};

TerminalPeer run_terminal_peer(int keys, int gap_ms) {
  const std::string peer =
      (std::filesystem::path(ZORVANE_PAGE_DRIVER).parent_path() / "terminal_peer.mjs").string();
  harness::PipedChild child(
      harness::Command{ZORVANE_NODE,
                       {peer, ZORVANE_BINARY, "m", std::to_string(keys), std::to_string(gap_ms)},
                       harness::this_environment()},
      harness::Ending::kill, harness::StandardError::shared);
  harness::LineReader lines(child.output());
  std::string line;
  TerminalPeer figures;
  if (lines.next(line, milliseconds(300000)) != harness::LineRead::line) {
    figures.why_not = "no figures from terminal_peer.mjs";
    return figures;
  }
  if (line.find("\"reachedMenu\":true") == std::string::npos) {
    figures.why_not = "the terminal did not reach the make menu";
    return figures;
  }
  figures.costs = numbers_after(line, "costs");
  figures.latencies = numbers_after(line, "latencies");
  return figures;
}

void print_side_by_side(const std::vector<double>& page_costs,
                        const std::vector<double>& page_latencies, const TerminalPeer& peer) {
  std::printf(
      "\nSide by side in the same run, 100 sessions typing: 'm' typed 100 times 450 ms "
      "apart from the make menu on, in the page and in the same binary in xterm.js%s%s:\n\n",
      peer.why_not.empty() ? "" : " -- ", peer.why_not.c_str());
  std::printf("| figure | page | terminal in xterm.js |\n| --- | ---: | ---: |\n");
  const auto row = [](const char* name, const std::vector<double>& page,
                      const std::vector<double>& terminal, double fraction) {
    std::printf("| %s | %.2f ms | %.2f ms |\n", name, percentile(page, fraction),
                percentile(terminal, fraction));
  };
  row("main thread per picture, median", page_costs, peer.costs, 0.5);
  row("main thread per picture, 99th percentile", page_costs, peer.costs, 0.99);
  row("key-down to its frame, median", page_latencies, peer.latencies, 0.5);
  row("key-down to its frame, 99th percentile", page_latencies, peer.latencies, 0.99);
}

// 100 sessions type (a key-down every 100 ms each, each one a new picture or a pause cut short)
// while the page in Chromium, brought to the make menu, types 'm' and measures each key-down to the
// frame drawn after it.
// The page's keys are 450 ms apart, longer than the longest tone: a key that comes while a tone
// sounds is held by the program itself until the tone's end, as on the PC.
void print_latency_figures(const ServedConsole& served, const Cells& menu) {
  SessionsAtMenu sessions;
  open_sessions(served, menu, sessions);
  std::atomic<bool> typing{true};
  std::thread typist([&] {
    while (typing.load()) {
      for (const std::unique_ptr<PageClient>& client : sessions.clients) {
        client->send_key("KeyX", "x");
      }
      std::this_thread::sleep_for(milliseconds(100));
    }
  });
  std::string why_not;
  const std::unique_ptr<browser_e2e::PageDriver> page =
      browser_e2e::PageDriver::open(served.url(), {.measures_only = true}, why_not);
  std::vector<double> latencies;
  std::vector<double> frame_latencies;
  std::vector<double> costs;
  std::vector<double> start_up_frame_latencies;
  if (page) {
    // To the make menu, as the terminal in xterm.js is brought: the start-up's keys, on a page
    // just opened, are a figure of their own.
    page->press_until_drawn("Shift", 24, 60);
    page->press_until_drawn("Enter", 1, 300);
    std::this_thread::sleep_for(milliseconds(1000));
    start_up_frame_latencies = page->frame_latencies_ms();
    page->forget_measures();
    page->press_until_drawn("m", 100, 450);
    latencies = page->latencies_ms();
    frame_latencies = page->frame_latencies_ms();
    costs = page->update_costs_ms();
  }
  const TerminalPeer peer = run_terminal_peer(100, 450);
  typing.store(false);
  typist.join();
  sessions.cut();
  if (!page) {
    std::printf("| key-down to drawn frame | no page: %s |\n", why_not.c_str());
    return;
  }
  std::printf("| key-downs measured in the page | %zu |\n", latencies.size());
  std::printf("| key-down to drawn frame, median | %.2f ms |\n", percentile(latencies, 0.5));
  std::printf("| key-down to drawn frame, 99th percentile | %.2f ms |\n",
              percentile(latencies, 0.99));
  std::printf("| key-down to the frame after it (requestAnimationFrame), median | %.2f ms |\n",
              percentile(frame_latencies, 0.5));
  std::printf(
      "| key-down to the frame after it (requestAnimationFrame), 99th percentile | %.2f ms |\n",
      percentile(frame_latencies, 0.99));
  std::printf(
      "| key-down to the frame after it, the start-up's %zu keys on a page just opened, median | "
      "%.2f ms |\n",
      start_up_frame_latencies.size(), percentile(start_up_frame_latencies, 0.5));
  std::printf("| the same, most | %.2f ms |\n", percentile(start_up_frame_latencies, 1.0));
  print_side_by_side(costs, frame_latencies, peer);
}

// The main thread's time in the page's handler of each update, over the start-up (Shift in each
// pause, Enter at the splash) and one Motorola sequence, at a screen where the picture is drawn
// at the scale.
void print_drawing_figures(const ServedConsole& served, int scale, double ratio) {
  std::string why_not;
  const std::unique_ptr<browser_e2e::PageDriver> page = browser_e2e::PageDriver::open(
      served.url(), {.device_scale = ratio, .viewport = "1600x900", .measures_only = true},
      why_not);
  if (!page) {
    std::printf("| drawing an update at scale %d | no page: %s |\n", scale, why_not.c_str());
    return;
  }
  page->press_until_drawn("Shift", 24, 60);
  page->press_until_drawn("Enter", 1, 300);
  for (const char* key : {"m", "Space", "Space", "Space", "Space", "q"}) {
    page->press_until_drawn(key, 1, 700);
  }
  const std::vector<double> costs = page->update_costs_ms();
  const std::vector<double> text_costs = page->text_costs_ms();
  const int shown = page->pixels().width_px / 720;
  std::printf("| updates drawn at scale %d%s | %zu |\n", scale,
              shown == scale ? "" : " (not the page's scale!)", costs.size());
  std::printf("| drawing an update at scale %d, median | %.2f ms |\n", scale,
              percentile(costs, 0.5));
  std::printf("| drawing an update at scale %d, 99th percentile | %.2f ms |\n", scale,
              percentile(costs, 0.99));
  std::printf("| drawing an update at scale %d, most | %.2f ms |\n", scale, percentile(costs, 1.0));
  if (!costs.empty()) {
    std::printf("| drawing the first update (the whole screen) at scale %d | %.2f ms |\n", scale,
                costs.front());
  }
  std::printf("| the screen's text written after the frame, at scale %d, median | %.2f ms |\n",
              scale, percentile(text_costs, 0.5));
  std::printf("| the same, most | %.2f ms |\n", percentile(text_costs, 1.0));
}

// The server under a descriptor limit of 256 while 300 half-sent requests are held: its CPU, a
// connection past the most it holds, a page once they have gone; and --max-sessions bounding the
// threads past it.
void print_descriptor_figures() {
  std::string why_not;
  const std::unique_ptr<ServedConsole> served =
      ServedConsole::start("127.0.0.1:0", {}, why_not, 256);
  if (!served) {
    std::printf("| a descriptor limit of 256 | no server: %s |\n", why_not.c_str());
    return;
  }
  const int descriptors_at_rest = served->descriptor_count();
  std::vector<std::unique_ptr<browser_e2e::HeldConnection>> held =
      browser_e2e::half_sent_requests(served->port(), 300);
  std::this_thread::sleep_for(milliseconds(200));
  const double cpu_before_ms = served->cpu_ms();
  std::this_thread::sleep_for(milliseconds(5000));
  const double cpu_ms = served->cpu_ms() - cpu_before_ms;
  const browser_e2e::RawAnswer past =
      browser_e2e::send_raw(served->port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 20000);
  held.clear();
  while (served->descriptor_count() > descriptors_at_rest) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  const auto asked = steady_clock::now();
  PageClient page(served->port(), browser_e2e::own_origin(served->port()));
  const bool opened = page.open() && page.read_update(10000);
  const double page_ms =
      std::chrono::duration<double, std::milli>(steady_clock::now() - asked).count();
  std::printf(
      "| server CPU over 5 s, descriptor limit 256, 300 half-sent requests held | %.1f ms |\n",
      cpu_ms);
  std::printf("| a connection past the bound meanwhile: closed after | %d ms, %s |\n",
              past.waited_ms, past.bytes.empty() ? "unanswered" : "answered");
  std::printf("| a page once they have gone: open and its first picture | %s %.1f ms |\n",
              opened ? "" : "(failed)", page_ms);
  page.drop();
  std::vector<std::unique_ptr<PageClient>> pages;
  for (int more = 0; more < 30; ++more) {
    pages.push_back(
        std::make_unique<PageClient>(served->port(), browser_e2e::own_origin(served->port())));
  }
  std::this_thread::sleep_for(milliseconds(500));
  std::printf("| threads with 30 pages open, --max-sessions 16 | %d |\n", served->thread_count());
}

}  // namespace

void print_browser_figures() {
  print_wire_figures();
  std::string why_not;
  const std::unique_ptr<ServedConsole> served =
      ServedConsole::start("127.0.0.1:0", {"--max-sessions", "200"}, why_not);
  if (!served) {
    std::printf("The page's figures: no server: %s\n\n", why_not.c_str());
    return;
  }
  // The make menu, where each session is brought and left.
  const Cells menu = motorola_run(Polls::left_out).menu;
  std::printf("The console served to pages (zorvane --serve), %d sessions:\n\n", sessions_at_once);
  std::printf("| figure | value |\n| --- | ---: |\n");
  print_plain_memory_figure(*served, menu);
  print_drawing_figures(*served, 2, 1);
  print_drawing_figures(*served, 6, 3);
  print_idle_figures(*served, menu);
  print_latency_figures(*served, menu);
  print_live_wire_figures(*served, menu);
  print_descriptor_figures();
  std::printf("\n");
}

}  // namespace zorvane::bench
