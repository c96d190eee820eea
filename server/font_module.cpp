#include <algorithm>
#include <array>
#include <cstdint>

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

std::string entity_tag(std::string_view bytes) {
  // FNV-1a over the bytes: the tag tells one build's file from another's, not secrets.
  std::uint64_t hash = 0xcbf29ce484222325U;
  for (const char byte : bytes) {
    hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3U;
  }
  static constexpr std::array<char, 16> digits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  std::string tag = "\"";
  for (int shift = 60; shift >= 0; shift -= 4) {
    tag += digits.at((hash >> shift) & 0xfU);
  }
  return tag + "\"";
}

bool names_entity_tag(std::string_view if_none_match, std::string_view tag) {
  while (!if_none_match.empty()) {
    const std::size_t comma = if_none_match.find(',');
    std::string_view named = if_none_match.substr(0, comma);
    if_none_match = comma == std::string_view::npos ? "" : if_none_match.substr(comma + 1);
    named.remove_prefix(std::min(named.find_first_not_of(" \t"), named.size()));
    named.remove_suffix(named.size() - std::min(named.find_last_not_of(" \t") + 1, named.size()));
    if (named.starts_with("W/")) {
      named.remove_prefix(2);
    }
    if (named == "*" || named == tag) {
      return true;
    }
  }
  return false;
}

}  // namespace zorvane::server
