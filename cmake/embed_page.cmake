# Turns the page's files into a C++ source file of data, so that the server needs no files at
# run time and serves nothing from the file system.
#   cmake -DPAGE_DIR=<page/> -DCOMPILED_DIR=<the build's page/> -DOUTPUT=<file.cpp> -P embed_page.cmake
# Each file is served at /<its name>; index.html at / as well.

# Every page, script and style sheet in the folder, and the WebAssembly the build made from it;
# anything else there (package.json, the WebAssembly's text) is not served.
file(GLOB page_files "${PAGE_DIR}/*.html" "${PAGE_DIR}/*.js" "${PAGE_DIR}/*.css" "${COMPILED_DIR}/*.wasm")
list(SORT page_files)
set(content_type_html "text/html; charset=utf-8")
set(content_type_js "text/javascript; charset=utf-8")
set(content_type_css "text/css; charset=utf-8")
set(content_type_wasm "application/wasm")

set(arrays "")
set(entries "")
set(number 0)
foreach(file IN LISTS page_files)
  get_filename_component(name "${file}" NAME)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "The page's file ${file} is missing.")
  endif()
  file(READ "${file}" bytes HEX)
  file(SIZE "${file}" size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
  string(REGEX REPLACE "(([^,]*,){24})" "\\1\n    " bytes "${bytes}")
  get_filename_component(extension "${name}" LAST_EXT)
  string(SUBSTRING "${extension}" 1 -1 extension)
  string(APPEND arrays "constexpr std::array<unsigned char, ${size}> file_${number} = {\n    ${bytes}};\n\n")
  string(APPEND entries
    "    {\"/${name}\", \"${content_type_${extension}}\", as_text(file_${number})},\n")
  if(name STREQUAL "index.html")
    string(APPEND entries "    {\"/\", \"${content_type_${extension}}\", as_text(file_${number})},\n")
  endif()
  math(EXPR number "${number} + 1")
endforeach()
list(LENGTH page_files file_count)
math(EXPR entry_count "${file_count} + 1")

file(WRITE "${OUTPUT}.new"
"// Made at build time from the files of ${PAGE_DIR}; do not edit.
#include <array>

#include \"server/page_files.hpp\"

namespace zorvane::server {

namespace {

template <std::size_t size>
std::string_view as_text(const std::array<unsigned char, size>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

${arrays}}  // namespace

std::span<const PageFile> page_files() {
  static const std::array<PageFile, ${entry_count}> files = {{
${entries}  }};
  return files;
}

}  // namespace zorvane::server
")
execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${OUTPUT}.new" "${OUTPUT}")
file(REMOVE "${OUTPUT}.new")
