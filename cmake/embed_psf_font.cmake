# Turns a gzip-compressed PSF 1 console font of 256 glyphs of 8 x 16 into a C++ source file with
# the glyph rows as data, so that the program needs no font file at run time.
#   cmake -DFONT=<font.psf.gz> -DGZIP=<gzip> -DOUTPUT=<file.cpp> -P embed_psf_font.cmake

set(fix "Install Debian's console-data package (see scripts/debian-packages.txt).")
if(NOT EXISTS "${FONT}")
  message(FATAL_ERROR "The window's font ${FONT} is missing. ${fix}")
endif()

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
set(unpacked "${OUTPUT}.psf")
execute_process(COMMAND "${GZIP}" -dc "${FONT}" OUTPUT_FILE "${unpacked}" RESULT_VARIABLE unpack_result)
if(NOT unpack_result EQUAL 0)
  message(FATAL_ERROR "The window's font ${FONT} does not unpack with gzip. ${fix}")
endif()

file(READ "${unpacked}" header LIMIT 4 HEX)
file(SIZE "${unpacked}" font_bytes)
string(SUBSTRING "${header}" 0 4 magic)
string(SUBSTRING "${header}" 4 2 mode_hex)
string(SUBSTRING "${header}" 6 2 height_hex)
math(EXPR mode "0x${mode_hex}")
math(EXPR height "0x${height_hex}")
math(EXPR has_512_glyphs "${mode} & 1")
set(glyph_count 256)
set(glyph_bytes 16)
math(EXPR needed_bytes "4 + ${glyph_count} * ${glyph_bytes}")
if(NOT magic STREQUAL "3604" OR NOT has_512_glyphs EQUAL 0 OR NOT height EQUAL ${glyph_bytes}
   OR font_bytes LESS needed_bytes)
  message(FATAL_ERROR
    "The window's font ${FONT} is not a PSF font of 256 glyphs of 8 x 16 "
    "(magic ${magic}, mode ${mode}, height ${height}, ${font_bytes} bytes). ${fix}")
endif()

math(EXPR glyph_data_bytes "${glyph_count} * ${glyph_bytes}")
file(READ "${unpacked}" glyphs OFFSET 4 LIMIT ${glyph_data_bytes} HEX)
file(REMOVE "${unpacked}")

set(body "")
foreach(glyph RANGE 255)
  math(EXPR start "${glyph} * ${glyph_bytes} * 2")
  string(SUBSTRING "${glyphs}" ${start} 32 rows)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," rows "${rows}")
  string(APPEND body "    {{${rows}}},\n")
endforeach()

file(WRITE "${OUTPUT}.new"
"// Made at build time from ${FONT}; do not edit.
#include \"console/window/vga_font.hpp\"

namespace zorvane::window {

const GlyphTable vga_font = {{
${body}}};

}  // namespace zorvane::window
")
execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${OUTPUT}.new" "${OUTPUT}")
file(REMOVE "${OUTPUT}.new")
