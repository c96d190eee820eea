#!/usr/bin/env bash
# Makes the README's picture of the program in a terminal (docs/images/terminal-make-menu.png):
# the real binary in xterm, as xterm starts by default (TERM=xterm, so 16 colours) but for a font
# with the code page 437 shapes, on an X server of its own (Xvfb). Spaces are typed until the
# picture stands still, which happens first at the make menu (the splash blinks, and a space
# takes each prompt and ends each pause before it); then the xterm window is captured.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/build.sh" release zorvane
cd "$top"
picture=docs/images/terminal-make-menu.png
work=$(mktemp -d)
server=
terminal=
finish() {
  [[ -n "$terminal" ]] && kill "$terminal" 2>/dev/null
  [[ -n "$server" ]] && kill "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
[[ -s "$work/display" ]] || {
  cat "$work/xvfb.log" >&2
  echo "terminal_picture: Xvfb did not start" >&2
  exit 1
}
export DISPLAY=:$(head -n 1 "$work/display")

# Nothing of the calling terminal's environment may choose the colours or the multiplexer.
env -u COLORTERM -u STY -u TMUX LANG=C.UTF-8 SDL_AUDIODRIVER=dummy \
  xterm -geometry 80x25+0+0 -fa 'DejaVu Sans Mono' -fs 12 -bw 0 +sb -e "$top/build/zorvane" &
terminal=$!
window=$(xdotool search --sync --class XTerm | head -n 1)
# With no window manager the keyboard follows the pointer.
xdotool mousemove --sync 10 10

stable=0
previous=
for _ in $(seq 240); do
  xdotool key space
  sleep 0.25
  import -window "$window" "$work/now.png"
  now=$(convert "$work/now.png" rgb:- | md5sum)
  if [[ "$now" == "$previous" ]]; then
    stable=$((stable + 1))
  else
    stable=0
  fi
  previous=$now
  # Two seconds unchanged: longer than a blink phase, and than any pause a space cannot end.
  [[ $stable -ge 8 ]] && break
done
[[ $stable -ge 8 ]] || {
  echo "terminal_picture: the picture never stood still" >&2
  exit 1
}
convert "$work/now.png" -strip "$picture"
echo "$picture"
