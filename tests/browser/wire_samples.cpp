// Writes what the server's own wire code makes, for the page's modules to be checked against
// under node (page_modules_test.mjs): the update of every picture of the start-up and six
// sequences from the one before (from the page's black screen), each with the picture it must
// leave; updates of blink, tones and the end; key-downs as the session reads them; and bytes the
// server's reader refuses.
//   zorvane_wire_samples FILE.json
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/picture_sequence.hpp"
#include "console/browser/page_wire.hpp"

namespace {

using zorvane::Cell;
using zorvane::Cells;
using zorvane::browser::PageView;

std::string hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : bytes) {
    text += digits[byte >> 4U];
    text += digits[byte & 0x0FU];
  }
  return text;
}

std::vector<std::uint8_t> cell_bytes(const Cells& cells) {
  std::vector<std::uint8_t> bytes;
  for (const Cell cell : cells.all()) {
    bytes.push_back(cell.glyph);
    bytes.push_back(cell.attribute);
  }
  return bytes;
}

// An update with what the server's reader makes of it, applied to the view of those before.
std::string update_sample(const std::vector<std::uint8_t>& update, PageView& view) {
  const std::size_t tones_before = view.tones.size();
  const int withdrawn_before = view.withdrawn;
  const int silenced_before = view.silenced;
  if (!zorvane::browser::apply_update(update, view)) {
    return {};
  }
  std::string tones;
  for (std::size_t index = tones_before; index < view.tones.size(); ++index) {
    tones += (tones.empty() ? "" : ",") + std::string("[") +
             std::to_string(view.tones[index].divisor) + "," +
             std::to_string(view.tones[index].periods) + "]";
  }
  return "{\"bytes\":\"" + hex(update) + "\",\"cells\":\"" + hex(cell_bytes(view.cells)) +
         "\",\"blinkHidden\":" + (view.phase == zorvane::BlinkPhase::hidden ? "true" : "false") +
         ",\"tones\":[" + tones +
         "],\"withdrawn\":" + std::to_string(view.withdrawn - withdrawn_before) +
         ",\"silenced\":" + std::to_string(view.silenced - silenced_before) +
         ",\"ended\":" + (view.ended ? "true" : "false") + "}";
}

std::vector<std::string> picture_updates(PageView& view) {
  Cells sent;
  for (Cell& cell : sent.all()) {
    cell = Cell{0, 0};
  }
  view.cells = sent;
  std::vector<std::string> samples;
  std::vector<std::uint8_t> update;
  for (const Cells& picture : zorvane::bench::pictures_of_start_up_and_six_sequences()) {
    update.clear();
    zorvane::browser::append_picture_difference(sent, picture, update);
    sent = picture;
    if (!update.empty()) {
      samples.push_back(update_sample(update, view));
    }
  }
  return samples;
}

// Blink phases, tones (the lowest and highest divisor, the longest length), a withdrawal, a
// silence and the end, some with cells in the same update.
std::vector<std::string> other_updates(PageView& view) {
  using zorvane::BlinkPhase;
  using zorvane::browser::UpdateRecord;
  std::vector<std::string> samples;
  std::vector<std::uint8_t> update;
  Cells blinking = view.cells;
  blinking.all()[0] = Cell{'A', 0x8F};
  blinking.all()[1999] = Cell{0xDB, 0xF1};
  zorvane::browser::append_picture_difference(view.cells, blinking, update);
  zorvane::browser::append_blink_phase(BlinkPhase::hidden, update);
  samples.push_back(update_sample(update, view));
  update.clear();
  zorvane::browser::append_blink_phase(BlinkPhase::shown, update);
  zorvane::browser::append_tone(zorvane::Tone{1, 0xFFFFFFFF}, update);
  zorvane::browser::append_tone(zorvane::Tone{0xFFFF, 3}, update);
  zorvane::browser::append_record(UpdateRecord::withdraw, update);
  samples.push_back(update_sample(update, view));
  update.clear();
  zorvane::browser::append_tone(zorvane::Tone{1193, 9}, update);
  zorvane::browser::append_record(UpdateRecord::silence, update);
  zorvane::browser::append_record(UpdateRecord::end, update);
  samples.push_back(update_sample(update, view));
  return samples;
}

std::string key_sample(const std::string& code, const std::string& key, std::uint8_t flags) {
  using zorvane::browser::PageInput;
  const std::vector<std::uint8_t> bytes = zorvane::browser::encode_page_message(
      PageInput{zorvane::browser::PageMessage::key_down, {code, key, flags}});
  std::string escaped_key;
  for (const char character : key) {
    if (character == '"' || character == '\\') {
      escaped_key += '\\';
    }
    escaped_key += character;
  }
  return "{\"code\":\"" + code + "\",\"key\":\"" + escaped_key +
         "\",\"flags\":" + std::to_string(flags) + ",\"bytes\":\"" + hex(bytes) + "\"}";
}

std::vector<std::string> key_samples() {
  namespace flags = zorvane::browser::key_flags;
  return {
      key_sample("KeyM", "m", 0),
      key_sample("ShiftLeft", "Shift", flags::shift),
      key_sample("Pause", "Cancel", flags::ctrl),
      key_sample("KeyQ", "@", flags::alt_graph | flags::num_lock),
      key_sample("Digit2", "\"", flags::shift | flags::repeat),
      key_sample("KeyE", "\xE2\x82\xAC", flags::alt_graph),
      key_sample("MetaLeft", "Meta", flags::meta | flags::alt | flags::ctrl),
      key_sample("Backslash", "\\", 0),
  };
}

// Bytes that are no update: each is refused by the server's own reader.
std::vector<std::string> faulty_updates() {
  const std::vector<std::vector<std::uint8_t>> faulty = {
      {0x01, 0xD0, 0x07, 0x01, 0x00, 0x41, 0x07},        // a cell past the last
      {0x01, 0x00, 0x00, 0x02, 0x00, 0x41, 0x07},        // two cells, one given
      {0x07, 0xCF, 0x07, 0x02, 0x00, 0x1F, 0x41, 0x42},  // one colour past the last cell
      {0x07, 0x00, 0x00, 0x03, 0x00, 0x1F, 0x41},        // one colour, glyphs missing
      {0x02, 0x02},                                      // no such blink phase
      {0x02},                                            // no phase at all
      {0x03, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00},        // a tone of divisor 0
      {0x03, 0x01, 0x00, 0x01},                          // a tone cut short
      {0x00},                                            // no such record
      {0x05, 0x08},                                      // a silence, then no such record
  };
  std::vector<std::string> samples;
  for (const std::vector<std::uint8_t>& bytes : faulty) {
    PageView view;
    if (zorvane::browser::apply_update(bytes, view)) {
      std::fprintf(stderr, "The server's reader takes %s, which is no update.\n",
                   hex(bytes).c_str());
      return {};
    }
    samples.push_back("\"" + hex(bytes) + "\"");
  }
  return samples;
}

std::string json_list(const std::vector<std::string>& items) {
  std::string text = "[";
  for (const std::string& item : items) {
    text += (text.size() > 1 ? ",\n" : "\n") + item;
  }
  return text + "]";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zorvane_wire_samples FILE.json\n");
    return 2;
  }
  PageView view;
  std::vector<std::string> updates = picture_updates(view);
  const std::vector<std::string> others = other_updates(view);
  updates.insert(updates.end(), others.begin(), others.end());
  const std::vector<std::string> faulty = faulty_updates();
  for (const std::string& update : updates) {
    if (update.empty() || faulty.empty()) {
      std::fprintf(stderr, "The server's reader refuses the server's own update.\n");
      return 1;
    }
  }
  std::ofstream out(argv[1]);
  namespace flags = zorvane::browser::key_flags;
  out << "{\"flagBits\":{\"shift\":" << int{flags::shift} << ",\"ctrl\":" << int{flags::ctrl}
      << ",\"alt\":" << int{flags::alt} << ",\"meta\":" << int{flags::meta}
      << ",\"altGraph\":" << int{flags::alt_graph} << ",\"numLock\":" << int{flags::num_lock}
      << ",\"repeat\":" << int{flags::repeat} << "},\n\"updates\":" << json_list(updates)
      << ",\n\"keys\":" << json_list(key_samples()) << ",\n\"faulty\":" << json_list(faulty)
      << "}\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "Cannot write %s.\n", argv[1]);
    return 1;
  }
  return 0;
}
