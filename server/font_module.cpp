#include <algorithm>

#include "console/cp437.hpp"
#include "console/text_palette.hpp"
#include "console/window/vga_font.hpp"
#include "page_files.hpp"

namespace zorvane::server {

namespace {

std::string make_font_module() {
  std::string text =
      "// Made by the server from the window's font, its palette and the code page's shapes.\n";
  text += "export const glyphRows = new Uint8Array([";
  for (const window::GlyphRows& glyph : window::vga_font) {
    for (const std::uint8_t row : glyph) {
      text += std::to_string(row);
      text += ',';
    }
  }
  text += "]);\nexport const palette = [";
  for (const Rgb& colour : text_palette) {
    text += "[" + std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
            std::to_string(colour.blue) + "],";
  }
  text += "];\n";
  // Each code's shape as a character, for the page's text of the screen.
  text += "export const unicodeOfGlyph = [...\"";
  for (const char32_t shape : cp437::unicode_of) {
    text += shape == U'"' || shape == U'\\' ? "\\" : "";
    text += encode_utf8(shape).view();
  }
  text += "\"];\n";
  return text;
}

}  // namespace

const std::string& font_module() {
  static const std::string module = make_font_module();
  return module;
}

const PageFile* find_page_file(std::string_view path) {
  static const PageFile font{"/vga-font.js", "text/javascript; charset=utf-8", font_module()};
  if (path == font.path) {
    return &font;
  }
  const std::span<const PageFile> files = page_files();
  const auto found = std::find_if(files.begin(), files.end(),
                                  [path](const PageFile& file) { return file.path == path; });
  return found == files.end() ? nullptr : &*found;
}

}  // namespace zorvane::server
