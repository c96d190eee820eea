#pragma once

#include <span>
#include <string>
#include <string_view>

// The page's files, made into data at build time, and the font module made from the window's
// font data: everything the server ever serves besides its WebSocket.
namespace zorvane::server {

struct PageFile {
  std::string_view path;  // as requested, "/" for the page itself
  std::string_view content_type;
  std::string_view bytes;
};

std::span<const PageFile> page_files();

// The file served at a path, the font module among them; none for any other path.
const PageFile* find_page_file(std::string_view path);

// A file's entity tag (a strong ETag, quoted): a hash of its bytes, so that a browser that holds
// the same bytes is told so, and one that holds others is sent the new ones.
std::string entity_tag(std::string_view bytes);

// Whether an If-None-Match header's value names the tag (weakly, as RFC 9110 compares for it:
// W/"x" names "x") or is "*".
bool names_entity_tag(std::string_view if_none_match, std::string_view tag);

// The JavaScript module of the VGA font's glyph rows and the sixteen colours, made from the
// same data as the window's.
const std::string& font_module();

}  // namespace zorvane::server
