#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "../blink.hpp"
#include "../cells.hpp"
#include "../platform.hpp"

// The messages between the console's page and its session, as bytes (docs/browser-wire.md):
// the page sends its key-downs, the session sends what changed on the screen, the tones and the
// end. Numbers are little-endian.
namespace zorvane::browser {

// What the session sends, record by record, in one message.
enum class UpdateRecord : std::uint8_t {
  cells = 1,       // u16 first cell (row-major from 0), u16 count, count x (glyph code, attribute)
  blink = 2,       // u8 phase: 0 blinking cells shown, 1 hidden
  tone = 3,        // u16 timer divisor, u32 length in tone periods
  withdraw = 4,    // the tone queued last does not play (cut if it has begun)
  silence = 5,     // every tone stops at once
  end = 6,         // the program has ended; the picture stays
  one_colour = 7,  // u16 first cell, u16 count, u8 attribute, count x glyph code
};

// What the page sends, one message each.
enum class PageMessage : std::uint8_t {
  key_down = 1,    // u8 flags, u8 code length, code, u8 key length, key (UTF-8)
  ctrl_break = 2,  // the page's own Ctrl+Break button
};

// KeyboardEvent's modifier state, as the page packs it.
namespace key_flags {
inline constexpr std::uint8_t shift = 1;
inline constexpr std::uint8_t ctrl = 2;
inline constexpr std::uint8_t alt = 4;
inline constexpr std::uint8_t meta = 8;
inline constexpr std::uint8_t alt_graph = 16;
inline constexpr std::uint8_t num_lock = 32;
inline constexpr std::uint8_t repeat = 64;
}  // namespace key_flags

// A key-down as the browser reports it: the key's place (KeyboardEvent.code), the layout's
// text or name for it (KeyboardEvent.key) and the modifiers.
struct BrowserKey {
  std::string code;
  std::string key;
  std::uint8_t flags = 0;

  [[nodiscard]] bool has(std::uint8_t flag) const { return (flags & flag) != 0; }
};

struct PageInput {
  PageMessage kind = PageMessage::key_down;
  BrowserKey key;
};

// The most a page message can hold: a key event's few bytes.
inline constexpr std::size_t longest_page_message = 68;

// A page message, or nothing when it is not one.
std::optional<PageInput> decode_page_message(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> encode_page_message(const PageInput& input);

// The cells of `now` that differ from `sent`, as records appended to `out`: runs of changed
// cells, with short stretches of unchanged ones taken into a run where that is shorter than a
// new record, and long stretches of one attribute sent with it once.
void append_picture_difference(const Cells& sent, const Cells& now, std::vector<std::uint8_t>& out);

void append_blink_phase(BlinkPhase phase, std::vector<std::uint8_t>& out);
void append_tone(const Tone& tone, std::vector<std::uint8_t>& out);
void append_record(UpdateRecord record, std::vector<std::uint8_t>& out);  // withdraw, silence, end

// An update applied to a picture, as the page applies it, for tests and figures; false when the
// bytes are not an update.
struct PageView {
  Cells cells;
  BlinkPhase phase = BlinkPhase::shown;
  std::vector<Tone> tones;
  int withdrawn = 0;
  int silenced = 0;
  bool ended = false;
};
bool apply_update(std::span<const std::uint8_t> bytes, PageView& view);

}  // namespace zorvane::browser
