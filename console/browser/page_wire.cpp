#include "page_wire.hpp"

#include <algorithm>
#include <array>

namespace zorvane::browser {

namespace {

// A run's record costs 5 bytes before its cells; an unchanged cell inside a run costs 2.
constexpr std::size_t record_header_bytes = 5;
constexpr std::size_t bytes_per_cell = 2;
constexpr std::size_t gap_worth_joining =
    (record_header_bytes + bytes_per_cell - 1) / bytes_per_cell;

void append_u16(std::uint32_t value, std::vector<std::uint8_t>& out) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFFU));
  out.push_back(static_cast<std::uint8_t>((value >> 8U) & 0xFFU));
}

void append_u32(std::uint32_t value, std::vector<std::uint8_t>& out) {
  append_u16(value & 0xFFFFU, out);
  append_u16(value >> 16U, out);
}

// A stretch of one attribute this long is shorter on its own (6 bytes and one a cell) than
// inside a run (two a cell), even with the new record the run then needs after it.
constexpr std::size_t one_colour_worth_it = 12;

using CellArray = std::array<Cell, cell_count>;

void append_mixed(const CellArray& cells, std::size_t first, std::size_t end,
                  std::vector<std::uint8_t>& out) {
  if (end == first) {
    return;
  }
  out.push_back(static_cast<std::uint8_t>(UpdateRecord::cells));
  append_u16(static_cast<std::uint32_t>(first), out);
  append_u16(static_cast<std::uint32_t>(end - first), out);
  for (std::size_t cell = first; cell < end; ++cell) {
    out.push_back(cells[cell].glyph);
    out.push_back(cells[cell].attribute);
  }
}

void append_one_colour(const CellArray& cells, std::size_t first, std::size_t end,
                       std::vector<std::uint8_t>& out) {
  out.push_back(static_cast<std::uint8_t>(UpdateRecord::one_colour));
  append_u16(static_cast<std::uint32_t>(first), out);
  append_u16(static_cast<std::uint32_t>(end - first), out);
  out.push_back(cells[first].attribute);
  for (std::size_t cell = first; cell < end; ++cell) {
    out.push_back(cells[cell].glyph);
  }
}

// The cells from first up to end, all to be sent: long stretches of one attribute on their own,
// the rest in runs of glyph and attribute.
void append_region(const CellArray& cells, std::size_t first, std::size_t end,
                   std::vector<std::uint8_t>& out) {
  std::size_t mixed_from = first;
  std::size_t index = first;
  while (index < end) {
    std::size_t stretch_end = index + 1;
    while (stretch_end < end && cells[stretch_end].attribute == cells[index].attribute) {
      ++stretch_end;
    }
    if (stretch_end - index >= one_colour_worth_it) {
      append_mixed(cells, mixed_from, index, out);
      append_one_colour(cells, index, stretch_end, out);
      mixed_from = stretch_end;
    }
    index = stretch_end;
  }
  append_mixed(cells, mixed_from, end, out);
}

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  [[nodiscard]] bool at_end() const { return next_ == bytes_.size(); }
  std::optional<std::uint32_t> u8() {
    if (next_ >= bytes_.size()) {
      return std::nullopt;
    }
    return bytes_[next_++];
  }
  std::optional<std::uint32_t> u16() {
    const std::optional<std::uint32_t> low = u8();
    const std::optional<std::uint32_t> high = u8();
    if (!low || !high) {
      return std::nullopt;
    }
    return *low | (*high << 8U);
  }
  std::optional<std::uint32_t> u32() {
    const std::optional<std::uint32_t> low = u16();
    const std::optional<std::uint32_t> high = u16();
    if (!low || !high) {
      return std::nullopt;
    }
    return *low | (*high << 16U);
  }
  std::optional<std::string> text() {
    const std::optional<std::uint32_t> length = u8();
    if (!length || bytes_.size() - next_ < *length) {
      return std::nullopt;
    }
    std::string taken(bytes_.begin() + static_cast<std::ptrdiff_t>(next_),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(next_ + *length));
    next_ += *length;
    return taken;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t next_ = 0;
};

// A key's code and text are short names or one character; anything longer is not a key.
constexpr std::size_t longest_key_text = 32;

bool apply_cells(Reader& reader, Cells& cells) {
  const std::optional<std::uint32_t> first = reader.u16();
  const std::optional<std::uint32_t> count = reader.u16();
  if (!first || !count || *first + *count > cell_count) {
    return false;
  }
  for (std::uint32_t index = *first; index < *first + *count; ++index) {
    const std::optional<std::uint32_t> glyph = reader.u8();
    const std::optional<std::uint32_t> attribute = reader.u8();
    if (!glyph || !attribute) {
      return false;
    }
    cells.all()[index] =
        Cell{static_cast<std::uint8_t>(*glyph), static_cast<std::uint8_t>(*attribute)};
  }
  return true;
}

bool apply_one_colour(Reader& reader, Cells& cells) {
  const std::optional<std::uint32_t> first = reader.u16();
  const std::optional<std::uint32_t> count = reader.u16();
  const std::optional<std::uint32_t> attribute = reader.u8();
  if (!first || !count || !attribute || *first + *count > cell_count) {
    return false;
  }
  for (std::uint32_t index = *first; index < *first + *count; ++index) {
    const std::optional<std::uint32_t> glyph = reader.u8();
    if (!glyph) {
      return false;
    }
    cells.all()[index] =
        Cell{static_cast<std::uint8_t>(*glyph), static_cast<std::uint8_t>(*attribute)};
  }
  return true;
}

bool apply_record(UpdateRecord record, Reader& reader, PageView& view) {
  switch (record) {
    case UpdateRecord::cells:
      return apply_cells(reader, view.cells);
    case UpdateRecord::one_colour:
      return apply_one_colour(reader, view.cells);
    case UpdateRecord::blink: {
      const std::optional<std::uint32_t> phase = reader.u8();
      if (!phase || *phase > 1) {
        return false;
      }
      view.phase = *phase == 0 ? BlinkPhase::shown : BlinkPhase::hidden;
      return true;
    }
    case UpdateRecord::tone: {
      const std::optional<std::uint32_t> divisor = reader.u16();
      const std::optional<std::uint32_t> periods = reader.u32();
      if (!divisor || !periods || *divisor == 0) {
        return false;
      }
      view.tones.push_back(Tone{static_cast<int>(*divisor), *periods});
      return true;
    }
    case UpdateRecord::withdraw:
      ++view.withdrawn;
      return true;
    case UpdateRecord::silence:
      ++view.silenced;
      return true;
    case UpdateRecord::end:
      view.ended = true;
      return true;
  }
  return false;
}

}  // namespace

std::optional<PageInput> decode_page_message(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > longest_page_message) {
    return std::nullopt;
  }
  Reader reader(bytes);
  const std::uint32_t kind = *reader.u8();
  if (kind == static_cast<std::uint32_t>(PageMessage::ctrl_break)) {
    return reader.at_end() ? std::optional<PageInput>(PageInput{PageMessage::ctrl_break, {}})
                           : std::nullopt;
  }
  if (kind != static_cast<std::uint32_t>(PageMessage::key_down)) {
    return std::nullopt;
  }
  const std::optional<std::uint32_t> flags = reader.u8();
  std::optional<std::string> code = reader.text();
  std::optional<std::string> key = reader.text();
  if (!flags || !code || !key || !reader.at_end() || code->size() > longest_key_text ||
      key->size() > longest_key_text) {
    return std::nullopt;
  }
  return PageInput{PageMessage::key_down, BrowserKey{std::move(*code), std::move(*key),
                                                     static_cast<std::uint8_t>(*flags)}};
}

std::vector<std::uint8_t> encode_page_message(const PageInput& input) {
  std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(input.kind)};
  if (input.kind == PageMessage::key_down) {
    bytes.push_back(input.key.flags);
    for (const std::string* text : {&input.key.code, &input.key.key}) {
      bytes.push_back(static_cast<std::uint8_t>(text->size()));
      bytes.insert(bytes.end(), text->begin(), text->end());
    }
  }
  return bytes;
}

void append_picture_difference(const Cells& sent, const Cells& now,
                               std::vector<std::uint8_t>& out) {
  const auto& before = sent.all();
  const auto& after = now.all();
  std::size_t index = 0;
  while (index < cell_count) {
    if (before[index] == after[index]) {
      ++index;
      continue;
    }
    const std::size_t first = index;
    std::size_t last = index;  // the last changed cell of the run
    for (std::size_t next = index + 1; next < cell_count && next - last <= gap_worth_joining;
         ++next) {
      if (!(before[next] == after[next])) {
        last = next;
      }
    }
    append_region(after, first, last + 1, out);
    index = last + 1;
  }
}

void append_blink_phase(BlinkPhase phase, std::vector<std::uint8_t>& out) {
  out.push_back(static_cast<std::uint8_t>(UpdateRecord::blink));
  out.push_back(phase == BlinkPhase::shown ? 0 : 1);
}

void append_tone(const Tone& tone, std::vector<std::uint8_t>& out) {
  out.push_back(static_cast<std::uint8_t>(UpdateRecord::tone));
  append_u16(static_cast<std::uint32_t>(std::clamp(tone.divisor, 1, 0xFFFF)), out);
  append_u32(static_cast<std::uint32_t>(std::clamp<std::int64_t>(tone.periods, 0, 0xFFFFFFFF)),
             out);
}

void append_record(UpdateRecord record, std::vector<std::uint8_t>& out) {
  out.push_back(static_cast<std::uint8_t>(record));
}

bool apply_update(std::span<const std::uint8_t> bytes, PageView& view) {
  Reader reader(bytes);
  while (!reader.at_end()) {
    const std::uint32_t record = *reader.u8();
    if (record < static_cast<std::uint32_t>(UpdateRecord::cells) ||
        record > static_cast<std::uint32_t>(UpdateRecord::one_colour) ||
        !apply_record(static_cast<UpdateRecord>(record), reader, view)) {
      return false;
    }
  }
  return true;
}

}  // namespace zorvane::browser
