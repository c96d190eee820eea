#include "page_driver.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "console/utf8.hpp"

namespace zorvane::browser_e2e {

namespace {

using std::chrono::milliseconds;

// The wait for one answer. It also covers the launch of the browser and the page's load, since the
// first command waits for both.
constexpr int answer_limit_ms = 60000;

// The number after "name": in a JSON object's text, from the given place on.
std::optional<double> number_after(const std::string& json, const std::string& name,
                                   std::size_t& from) {
  const std::size_t at = json.find("\"" + name + "\":", from);
  if (at == std::string::npos) {
    return std::nullopt;
  }
  // Past the two quotes and the colon: for "width" that is 5 + 3 = 8 characters. The caller's next
  // search starts at the value, and a failed search leaves the place as it was.
  from = at + name.size() + 3;
  return std::strtod(json.c_str() + from, nullptr);
}

// The JSON string that starts at the quote at `at`; `at` ends past its closing quote.
std::string json_string_at(const std::string& json, std::size_t& at) {
  std::string text;
  for (++at; at < json.size() && json[at] != '"'; ++at) {
    if (json[at] != '\\' || at + 1 >= json.size()) {
      text += json[at];
      continue;
    }
    const char escaped = json[++at];
    if (escaped == 'n') {
      text += '\n';
    } else if (escaped == 't') {
      text += '\t';
    } else if (escaped == 'r') {
      text += '\r';
    } else if (escaped == 'u' && at + 4 < json.size()) {
      const auto code =
          static_cast<char32_t>(std::strtoul(json.substr(at + 1, 4).c_str(), nullptr, 16));
      text += encode_utf8(code).view();
      at += 4;
    } else {
      text += escaped;
    }
  }
  ++at;
  return text;
}

std::string string_after(const std::string& json, const std::string& name) {
  std::size_t at = json.find("\"" + name + "\":\"");
  if (at == std::string::npos) {
    return {};
  }
  at += name.size() + 3;
  return json_string_at(json, at);
}

// An answer that is one JSON string, as its text.
std::string string_answer(const std::optional<std::string>& answer) {
  std::size_t at = 0;
  return answer && answer->starts_with('"') ? json_string_at(*answer, at) : std::string();
}

// The strings of a JSON array of strings.
std::vector<std::string> json_strings(const std::string& json) {
  std::vector<std::string> strings;
  std::size_t at = 0;
  while ((at = json.find('"', at)) != std::string::npos) {
    strings.push_back(json_string_at(json, at));
  }
  return strings;
}

// Each character adds six bits, and a byte leaves as soon as eight are waiting. "TW" is 19 and 22,
// so bits is 19 * 64 + 22 = 1238 with 12 bits waiting; shifted right by 4 it gives 77, and 4 bits
// stay for the next byte.
std::vector<std::uint8_t> from_base64(const std::string& text) {
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (const char character : text) {
    const std::size_t value = alphabet.find(character);
    if (value == std::string_view::npos) {
      // Padding with "=" falls here and adds no bits.
      continue;
    }
    bits = (bits << 6U) | static_cast<std::uint32_t>(value);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      bytes.push_back(
          static_cast<std::uint8_t>((bits >> static_cast<unsigned>(bit_count)) & 0xFFU));
    }
  }
  return bytes;
}

}  // namespace

std::unique_ptr<PageDriver> PageDriver::open(const std::string& url, const PageOptions& options,
                                             std::string& why_not) {
  if (access(ZORVANE_PLAYWRIGHT, R_OK) != 0) {
    why_not = "no playwright-core: run npm ci --prefix tests/browser (scripts/test.sh does)";
    return nullptr;
  }
  std::unique_ptr<PageDriver> driver(new PageDriver());
  std::vector<std::string> arguments = {ZORVANE_PAGE_DRIVER, url,
                                        "--device-scale",    std::to_string(options.device_scale),
                                        "--viewport",        options.viewport};
  if (options.touch) {
    arguments.emplace_back("--touch");
  }
  if (options.sound_needs_gesture) {
    arguments.emplace_back("--sound-needs-gesture");
  }
  if (options.no_webassembly) {
    arguments.emplace_back("--no-webassembly");
  }
  if (options.measures_only) {
    arguments.emplace_back("--measures-only");
  }
  if (!options.host_rules.empty()) {
    arguments.insert(arguments.end(), {"--host-rules", options.host_rules});
  }
  driver->driver_ = std::make_unique<harness::PipedChild>(
      harness::Command{ZORVANE_NODE, arguments, harness::this_environment()}, harness::Ending::kill,
      harness::StandardError::shared);
  driver->answers_ = std::make_unique<harness::LineReader>(driver->driver_->output());
  // The first answer says the page has loaded.
  if (!driver->command("status")) {
    why_not = "the page did not open in Chromium: " + driver->last_error_;
    return nullptr;
  }
  return driver;
}

PageDriver::~PageDriver() {
  if (driver_) {
    // Asked to quit, the driver closes the browser; one that does not is killed.
    [[maybe_unused]] const ssize_t written = write(driver_->input(), "quit\n", 5);
    // End of input follows the quit line, so nothing more can be expected from this side while the
    // wait below runs.
    driver_->close_input();
    driver_->child().wait_for_end(milliseconds(10000));
  }
}

std::optional<std::string> PageDriver::command(const std::string& line) {
  const std::string sent = line + "\n";
  // A partial write counts as a failure too, since the child would hold an unfinished line.
  if (write(driver_->input(), sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) {
    last_error_ = "the driver is gone";
    return std::nullopt;
  }
  std::string answer;
  switch (answers_->next(answer, milliseconds(answer_limit_ms))) {
    case harness::LineRead::line:
      break;
    case harness::LineRead::ended:
      last_error_ = "the driver ended";
      return std::nullopt;
    case harness::LineRead::timed_out:
      last_error_ = "no answer to " + line;
      return std::nullopt;
  }
  if (!answer.starts_with("{\"ok\":true")) {
    last_error_ = answer;
    return std::nullopt;
  }
  constexpr std::string_view result_key = "\"result\":";
  const std::size_t result = answer.find(result_key);
  // The result must be the last member, as all but the closing brace after it is kept:
  // {"ok":true,"result":[1,2]} has 26 characters with the key at 11, so 26 - 11 - 9 - 1 = 5 are
  // taken, "[1,2]".
  return answer.substr(result + result_key.size(), answer.size() - result - result_key.size() - 1);
}

bool PageDriver::press(const std::string& key) { return command("press " + key).has_value(); }
bool PageDriver::press_at(const std::string& code, const std::string& key) {
  return command("press-at " + code + " " + key).has_value();
}
bool PageDriver::down(const std::string& key) { return command("down " + key).has_value(); }
bool PageDriver::up(const std::string& key) { return command("up " + key).has_value(); }
bool PageDriver::press_until_drawn(const std::string& key, int count, int gap_ms) {
  return command("press-drawn " + key + " " + std::to_string(count) + " " + std::to_string(gap_ms))
      .has_value();
}
bool PageDriver::click(const std::string& selector) {
  return command("click " + selector).has_value();
}
bool PageDriver::tap(const std::string& selector) { return command("tap " + selector).has_value(); }
bool PageDriver::insert_text(const std::string& text) {
  return command("insert " + text).has_value();
}

bool PageDriver::compose_text(const std::string& text) {
  return command("compose " + text).has_value();
}
bool PageDriver::press_placeless(const std::string& key) {
  return command("placeless " + key).has_value();
}
std::string PageDriver::screen_text_live() { return string_answer(command("screen-text-live")); }

std::string PageDriver::focused_element() { return string_answer(command("focused")); }

std::vector<std::string> PageDriver::accessible_screen_text() {
  return json_strings(command("screen-text").value_or(""));
}

std::string PageDriver::copied_text() { return string_answer(command("copy-text")); }
bool PageDriver::hold_updates() { return command("hold").has_value(); }
std::string PageDriver::copied_text_with_held() {
  return string_answer(command("copy-text-with-held"));
}

std::string PageDriver::audio_state() { return string_answer(command("audio")); }

std::vector<std::string> PageDriver::sent_keys() {
  return json_strings(command("sent-keys").value_or(""));
}

bool PageDriver::screenshot(const std::string& file) {
  return command("screenshot " + file).has_value();
}
bool PageDriver::close_page() { return command("close").has_value(); }

std::optional<LoadedPage> PageDriver::go_to(const std::string& url) {
  const std::optional<std::string> answer = command("goto " + url);
  if (!answer) {
    return std::nullopt;
  }
  std::size_t from = 0;
  return LoadedPage{static_cast<int>(number_after(*answer, "status", from).value_or(0)),
                    string_after(*answer, "text")};
}

bool PageDriver::open_on(const Screen& screen) {
  std::ostringstream line;
  line << "screen " << screen.viewport << ' ' << screen.ratio << (screen.mobile ? " mobile" : "");
  return command(line.str()).has_value();
}

bool PageDriver::change_ratio(double ratio) {
  std::ostringstream line;
  line << "ratio " << ratio;
  return command(line.str()).has_value();
}

CanvasBox PageDriver::canvas_box() {
  const std::optional<std::string> answer = command("box");
  CanvasBox box;
  if (!answer) {
    return box;
  }
  const auto number = [&answer](const std::string& name) {
    std::size_t from = 0;
    return number_after(*answer, name, from).value_or(-1);
  };
  box = CanvasBox{number("left"),        number("top"),
                  number("boxWidth"),    number("boxHeight"),
                  number("ratio"),       number("innerWidth"),
                  number("innerHeight"), static_cast<int>(number("storeWidth"))};
  return box;
}

std::optional<StoreOnScreen> PageDriver::store_on_screen() {
  const std::optional<std::string> answer = command("on-screen");
  if (!answer || answer->find("\"found\":true") == std::string::npos) {
    return std::nullopt;
  }
  std::size_t from = 0;
  const double left = number_after(*answer, "left", from).value_or(-1);
  from = 0;
  const double top = number_after(*answer, "top", from).value_or(-1);
  return StoreOnScreen{static_cast<int>(left), static_cast<int>(top)};
}

CanvasPixels PageDriver::pixels() { return pixels_of("pixels", nullptr); }

CanvasPixels PageDriver::picture(int& scale) { return pixels_of("picture", &scale); }

CanvasPixels PageDriver::pixels_of(const std::string& line, int* scale) {
  const std::optional<std::string> answer = command(line);
  CanvasPixels read;
  if (!answer || *answer == "null") {
    return read;
  }
  if (scale != nullptr) {
    std::size_t at = 0;
    *scale = static_cast<int>(number_after(*answer, "scale", at).value_or(0));
  }
  std::size_t from = 0;
  read.width_px = static_cast<int>(number_after(*answer, "width", from).value_or(0));
  from = 0;
  read.height_px = static_cast<int>(number_after(*answer, "height", from).value_or(0));
  const std::vector<std::uint8_t> rgba = from_base64(string_after(*answer, "rgba"));
  const std::size_t count =
      static_cast<std::size_t>(read.width_px) * static_cast<std::size_t>(read.height_px);
  if (rgba.size() < count * 4) {
    return CanvasPixels{};
  }
  read.pixels.reserve(count);
  for (std::size_t index = 0; index < count; ++index) {
    read.pixels.push_back(Rgb{rgba[index * 4], rgba[index * 4 + 1], rgba[index * 4 + 2]});
  }
  return read;
}

std::vector<PlayedTone> PageDriver::tones() {
  const std::optional<std::string> answer = command("tones");
  std::vector<PlayedTone> played;
  if (!answer) {
    return played;
  }
  std::size_t from = 0;
  // The place moves on through the text, so each tone must give its frequency, start and stop in
  // that order. A missing start or stop becomes -1.
  while (const std::optional<double> frequency = number_after(*answer, "frequency", from)) {
    PlayedTone tone{*frequency, 0, 0};
    tone.start_s = number_after(*answer, "start", from).value_or(-1);
    tone.stop_s = number_after(*answer, "stop", from).value_or(-1);
    played.push_back(tone);
  }
  return played;
}

std::vector<double> PageDriver::latencies_ms() { return numbers("latencies"); }
std::vector<double> PageDriver::frame_latencies_ms() { return numbers("frame-latencies"); }
std::vector<double> PageDriver::update_costs_ms() { return numbers("update-costs"); }
std::vector<double> PageDriver::text_costs_ms() { return numbers("text-costs"); }
bool PageDriver::forget_measures() { return command("forget-measures").has_value(); }

std::vector<double> PageDriver::numbers(const std::string& line) {
  const std::optional<std::string> answer = command(line);
  if (!answer || answer->size() < 2) {
    return {};
  }
  return json_numbers(answer->c_str());
}

PageStatus PageDriver::status() {
  const std::optional<std::string> answer = command("status");
  PageStatus status;
  if (!answer) {
    return status;
  }
  status.text = string_after(*answer, "text");
  status.offers_again = answer->find("\"again\":true") != std::string::npos;
  const std::size_t problems = answer->find("\"problems\":[");
  if (problems != std::string::npos) {
    // The 12 is the length of the key with its colon and opening bracket. What is kept ends before
    // the first closing bracket, so an empty list gives an empty text.
    status.problems = answer->substr(problems + 12);
    status.problems.erase(status.problems.find(']'));
  }
  return status;
}

std::vector<double> json_numbers(const char* list) {
  std::vector<double> values;
  const char* at = list + 1;
  while (*at != '\0' && *at != ']') {
    char* end = nullptr;
    values.push_back(std::strtod(at, &end));
    if (end == at) {
      break;
    }
    at = *end == ',' ? end + 1 : end;
  }
  return values;
}

}  // namespace zorvane::browser_e2e
