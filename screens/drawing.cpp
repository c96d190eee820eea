/*
 * Turns the screens' drawing steps into console calls, in a fixed order: colour, then position,
 * then text. Colour and print position live in the console and carry over from step to step, which
 * is what the steps without a place or a colour of their own rely on.
 */
#include "drawing.hpp"

namespace zorvane {

namespace {

void use_color(Console& console, Color color) {
  // The -1 pair is only a marker and must not reach the console as a colour.
  if (color != current_color) {
    console.set_color(color.foreground, color.background);
  }
}

void write(Console& console, std::string_view text, LineEnd line_end) {
  if (line_end == LineEnd::yes) {
    console.print_line(text);
  } else {
    console.print_text(text);
  }
}

Text text_of(Glyph glyph) { return Console::glyph(static_cast<int>(glyph)); }

}  // namespace

void step(Console& console, int row, int column, Color color, std::string_view text,
          LineEnd line_end) {
  use_color(console, color);
  console.locate(row, column);
  write(console, text, line_end);
}

void step(Console& console, int row, int column, Color color, Glyph glyph, LineEnd line_end) {
  // The temporary text lasts until this call ends, so the view taken of it stays valid throughout.
  step(console, row, column, color, text_of(glyph), line_end);
}

void step_on(Console& console, Color color, std::string_view text, LineEnd line_end) {
  use_color(console, color);
  write(console, text, line_end);
}

void step_on(Console& console, Color color, Glyph glyph, LineEnd line_end) {
  step_on(console, color, text_of(glyph), line_end);
}

void body_row(Console& console, int row, int column, std::string_view text, Color shadow) {
  step(console, row, column, panel_body, text, LineEnd::no);
  // The shadow lands wherever the text ended: 35 characters from column 13 put it in column 48.
  step_on(console, shadow, spaces(1), LineEnd::yes);
}

void glyph_run_across(Console& console, int row, int first_column, int last_column, Color color,
                      Glyph glyph, LineEnd line_end) {
  // Both ends are included; a first column past the last draws nothing.
  for (int column = first_column; column <= last_column; ++column) {
    step(console, row, column, color, glyph, line_end);
  }
}

void glyph_run_down(Console& console, int first_row, int last_row, int column, Color color,
                    Glyph glyph, LineEnd line_end) {
  for (int row = first_row; row <= last_row; ++row) {
    step(console, row, column, color, glyph, line_end);
  }
}

}  // namespace zorvane
