#!/usr/bin/env bash
# The program configures with the tests and benchmarks off on a machine that has only what
# building and running need: pkg-config knows only the libraries the program links, CMake finds
# no GoogleTest or Google Benchmark, and no test tool (Xvfb, PulseAudio, the multiplexers, the
# checkers) is on the PATH. Then the build knows the program's targets and none of the tests'.
set -euo pipefail
source_dir=$1
compiler=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/pkgconfig" "$work/bin"
# libX11 with what its pkg-config file requires (the X protocol headers, xcb).
for module in sdl2 tinfo x11 xproto kbproto xcb xau xdmcp; do
  cp "$(pkg-config --variable=pcfiledir "$module")/$module.pc" "$work/pkgconfig/"
done
test_tools='^(Xvfb|xvfb-run|pulseaudio|pactl|parec|pacat|screen|tmux|mandoc|lintian|xterm|xdotool|'
test_tools+='convert|import|clang-format|clang-tidy|clang\+\+|desktop-file-validate)$'
for tool in /usr/bin/* /bin/*; do
  name=$(basename "$tool")
  [[ $name =~ $test_tools || -e "$work/bin/$name" ]] || ln -s "$tool" "$work/bin/$name"
done

configure() {
  env PATH="$work/bin" PKG_CONFIG_LIBDIR="$work/pkgconfig" PKG_CONFIG_PATH= \
    cmake -S "$source_dir" -B "$work/build" -DCMAKE_CXX_COMPILER="$compiler" \
    -DZORVANE_TESTS=OFF -DZORVANE_BENCH=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
}
if ! configure >"$work/configure.log" 2>&1; then
  echo "the program does not configure without the test toolchain:" >&2
  cat "$work/configure.log" >&2
  exit 1
fi
targets=$(cmake --build "$work/build" --target help)
for target in zorvane zorvane_window_pictures; do
  grep -qE "^\.\.\. $target( |$)" <<<"$targets" || {
    echo "the build has no target $target" >&2
    exit 1
  }
done
if grep -qE '^\.\.\. (zorvane_tests|zorvane_bench|zorvane_e2e_tests)( |$)' <<<"$targets"; then
  echo "tests or benchmarks configured although they are off" >&2
  exit 1
fi
