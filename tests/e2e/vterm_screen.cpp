// The one file of the tests that talks to libvterm.
#include "vterm_screen.hpp"

#include "console/utf8.hpp"

#include <vterm.h>

namespace zorvane::e2e {

// Shared by the screen and the libvterm callbacks, which receive it as their user pointer.
// libvterm keeps the address of the callbacks table rather than a copy, so the table has to live
// as long as the terminal. The cursor_visible pointer leads back into the owning VtermScreen.
struct VtermScreen::Library {
  VTerm* terminal = nullptr;
  VTermScreen* screen = nullptr;
  VTermScreenCallbacks callbacks{};
  bool* cursor_visible = nullptr;
  bool damaged = false;
};

namespace {

// Replies the terminal would send to the program, such as a cursor position report, pile up here
// until take_answers fetches them.
void collect_answer(const char* bytes, std::size_t length, void* user) {
  static_cast<std::string*>(user)->append(bytes, length);
}

int note_property(VTermProp property, VTermValue* value, void* user) {
  if (property == VTERM_PROP_CURSORVISIBLE) {
    *static_cast<VtermScreen::Library*>(user)->cursor_visible = value->boolean != 0;
  }
  return 1;
}

int note_damage(VTermRect /*rect*/, void* user) {
  static_cast<VtermScreen::Library*>(user)->damaged = true;
  return 1;
}

// Returning 1 tells libvterm the move is dealt with, so it doesn't report the moved area as damage
// as well. Without setting the flag here, a scroll could go unnoticed.
int note_move(VTermRect /*destination*/, VTermRect /*source*/, void* user) {
  static_cast<VtermScreen::Library*>(user)->damaged = true;
  return 1;
}

// libvterm marks the default colour separately for the foreground and the background.
enum class Layer : std::uint8_t { foreground, background };

TerminalColor color_of(const VTermColor& color, Layer layer) {
  TerminalColor result;
  const bool is_default = layer == Layer::foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color)
                                                     : VTERM_COLOR_IS_DEFAULT_BG(&color);
  // The default test comes first because libvterm's default colours also carry an indexed or RGB
  // value, and would otherwise be reported as explicit colours.
  if (is_default) {
    return result;
  }
  if (VTERM_COLOR_IS_INDEXED(&color)) {
    result.kind = TerminalColor::Kind::indexed;
    result.index = color.indexed.idx;
    return result;
  }
  result.kind = TerminalColor::Kind::rgb;
  result.red = color.rgb.red;
  result.green = color.rgb.green;
  result.blue = color.rgb.blue;
  return result;
}

}  // namespace

std::string utf8_of(char32_t character) { return std::string(encode_utf8(character).view()); }

VtermScreen::VtermScreen(int rows, int columns)
    : library_(std::make_unique<Library>()), rows_(rows), columns_(columns) {
  library_->terminal = vterm_new(rows, columns);
  vterm_set_utf8(library_->terminal, 1);
  vterm_output_set_callback(library_->terminal, collect_answer, &answers_);
  library_->screen = vterm_obtain_screen(library_->terminal);
  library_->callbacks.settermprop = note_property;
  library_->callbacks.damage = note_damage;
  library_->callbacks.moverect = note_move;
  library_->cursor_visible = &cursor_visible_;
  // Registered before the reset, so that the cursor visibility the reset sets reaches
  // cursor_visible_.
  vterm_screen_set_callbacks(library_->screen, &library_->callbacks, library_.get());
  vterm_screen_reset(library_->screen, 1);
  // Bold makes colours 0 to 7 bright, as on the Linux console (and in xterm by default), so a
  // picture that asks for bright colours with bold reads back as they show there.
  vterm_state_set_bold_highbright(vterm_obtain_state(library_->terminal), 1);
  // The reset itself reports damage; clearing it makes the first take_damage tell only of bytes
  // fed later.
  library_->damaged = false;
}

// Frees the screen and state along with the terminal; library_ is destroyed only after this body,
// so the callbacks table outlives them.
VtermScreen::~VtermScreen() { vterm_free(library_->terminal); }

// The callbacks run inside this call, so damage, answers and cursor visibility are current when it
// returns. A sequence split across two calls is still recognised, as the parser keeps its state.
void VtermScreen::feed(std::string_view bytes) {
  vterm_input_write(library_->terminal, bytes.data(), bytes.size());
}

bool VtermScreen::take_damage() {
  const bool damaged = library_->damaged;
  library_->damaged = false;
  return damaged;
}

std::string VtermScreen::take_answers() {
  std::string answers;
  answers.swap(answers_);
  return answers;
}

void VtermScreen::resize(int rows, int columns) {
  vterm_set_size(library_->terminal, rows, columns);
  rows_ = rows;
  columns_ = columns;
}

// Rows and columns count from 1 here and from 0 in libvterm, so cell(1, 1) reads position 0, 0. A
// cell never written holds character 0 and reads as a space. Only the first code point is kept,
// without combining marks.
TerminalCell VtermScreen::cell(int row, int column) const {
  VTermScreenCell vterm_cell{};
  const VTermPos position{row - 1, column - 1};
  vterm_screen_get_cell(library_->screen, position, &vterm_cell);
  TerminalCell result;
  result.character = vterm_cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(vterm_cell.chars[0]);
  result.foreground = color_of(vterm_cell.fg, Layer::foreground);
  result.background = color_of(vterm_cell.bg, Layer::background);
  result.blink = vterm_cell.attrs.blink != 0;
  return result;
}

int VtermScreen::cursor_row() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(library_->terminal), &position);
  return position.row + 1;
}

int VtermScreen::cursor_column() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(library_->terminal), &position);
  return position.col + 1;
}

// The bars make trailing spaces visible: a blank screen of 2 rows and 3 columns gives "|   |"
// twice, each followed by a newline.
std::string VtermScreen::text() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    out += '|';
    for (int column = 1; column <= columns_; ++column) {
      out += utf8_of(cell(row, column).character);
    }
    out += "|\n";
  }
  return out;
}

}  // namespace zorvane::e2e
