# Turns the project's icon, an SVG of whole-pixel rectangles painted in order, into a C++ source
# file with the rectangles as data, so that the window shows the same icon as the desktop entry.
#   cmake -DICON=<icon.svg> -DOUTPUT=<file.cpp> -P embed_svg_icon.cmake

file(READ "${ICON}" svg)
string(REGEX MATCH "<svg[^>]* width=\"([0-9]+)\" height=\"([0-9]+)\"" size "${svg}")
set(width "${CMAKE_MATCH_1}")
set(height "${CMAKE_MATCH_2}")
# Anything but rectangles would be lost on the way: the build stops rather than show another icon.
string(REGEX REPLACE "<(\\?xml|svg|/svg|rect)([ /][^>]*)?>|<title>[^<]*</title>" "" rest
  "${svg}")
string(REGEX MATCH "<[^>]+>" stranger "${rest}")
if(NOT width OR NOT height OR stranger)
  message(FATAL_ERROR "The icon ${ICON} is not an SVG of whole-pixel rectangles: ${stranger}")
endif()

set(body "")
set(count 0)
string(REGEX MATCHALL "<rect[^>]*>" rects "${svg}")
foreach(rect IN LISTS rects)
  if(NOT rect MATCHES
     "x=\"([0-9]+)\" y=\"([0-9]+)\" width=\"([0-9]+)\" height=\"([0-9]+)\" fill=\"#([0-9a-fA-F]+)\"")
    message(FATAL_ERROR "The icon ${ICON} has a rectangle not in whole pixels: ${rect}")
  endif()
  string(APPEND body
    "    {${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}, ${CMAKE_MATCH_3}, ${CMAKE_MATCH_4}, 0x${CMAKE_MATCH_5}},\n")
  math(EXPR count "${count} + 1")
endforeach()
if(NOT width EQUAL 64 OR NOT height EQUAL 64)
  message(FATAL_ERROR "The icon ${ICON} is ${width} x ${height}; the window's icon is 64 x 64.")
endif()

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
file(WRITE "${OUTPUT}.new"
"// Made at build time from ${ICON}; do not edit.
#include \"console/window/window_icon.hpp\"

namespace zorvane::window {

const std::array<IconRect, ${count}> icon_rects_in_order = {{
${body}}};

std::span<const IconRect> icon_rects() { return icon_rects_in_order; }

}  // namespace zorvane::window
")
execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${OUTPUT}.new" "${OUTPUT}")
file(REMOVE "${OUTPUT}.new")
