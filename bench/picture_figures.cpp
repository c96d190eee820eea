#include "picture_figures.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "console/terminal/picture_writer.hpp"
#include "ncurses_peer.hpp"
#include "picture_sequence.hpp"
#include "tight_bound.hpp"

namespace zorvane::bench {

namespace {

using terminal::ColorMode;

// Adds up the bound of each step from one picture to the next. With A last in the lead-in and a
// sequence of B and C, it is the bound of A to B plus that of B to C. The lead-in must not be
// empty, since back() needs an element.
std::size_t bound_bytes(const MotorolaRun& pictures, ColorMode mode) {
  std::size_t bytes = 0;
  const Cells* before = &pictures.lead_in.back();
  for (const Cells& picture : pictures.sequence) {
    bytes += tight_bound_bytes(*before, picture, mode);
    before = &picture;
  }
  return bytes;
}

// Settles the blink phase into the cells themselves, because tight_bound_bytes compares plain
// pictures and takes no phase.
Cells in_phase(const Cells& cells, BlinkPhase phase) {
  Cells shown;
  for (std::size_t index = 0; index < cells.all().size(); ++index) {
    shown.all()[index] = displayed_cell(cells.all()[index], phase);
  }
  return shown;
}

void print_blink_change(const Cells& splash) {
  terminal::PictureWriter writer(ColorMode::ansi16);
  std::string frame;
  // This frame just brings the writer to the splash with its warning shown; it is dropped, and the
  // change to hidden is what gets counted.
  writer.write_frame(splash, BlinkPhase::shown, frame);
  frame.clear();
  writer.write_frame(splash, BlinkPhase::hidden, frame);
  const std::size_t bound = tight_bound_bytes(
      in_phase(splash, BlinkPhase::shown), in_phase(splash, BlinkPhase::hidden), ColorMode::ansi16);
  std::printf("| a blink change of the splash's warning, 16 colours | %zu | %zu | %.2f |\n",
              frame.size(), bound, static_cast<double>(frame.size()) / static_cast<double>(bound));
}

}  // namespace

std::size_t console_bytes(const MotorolaRun& pictures, const terminal::TerminalProfile& profile) {
  terminal::PictureWriter writer(profile);
  std::string frame;
  // One writer serves both loops, as it sends each picture as the difference from the one before.
  // These frames set its starting screen, and their bytes are not added.
  for (const Cells& picture : pictures.lead_in) {
    frame.clear();
    writer.write_frame(picture, BlinkPhase::shown, frame);
  }
  std::size_t bytes = 0;
  for (const Cells& picture : pictures.sequence) {
    frame.clear();
    writer.write_frame(picture, BlinkPhase::shown, frame);
    bytes += frame.size();
  }
  return bytes;
}

void print_picture_bound_figures() {
  const MotorolaRun pictures = motorola_run(Polls::left_out);
  std::printf(
      "One Motorola sequence: %zu pictures from the make menu back to it; the tight bound\n"
      "is the fewest bytes any writer going in reading order could send for them.\n\n",
      pictures.sequence.size());
  std::printf("| pictures | bytes | tight bound | ratio |\n| --- | ---: | ---: | ---: |\n");
  const struct {
    const char* name;
    ColorMode mode;
  } modes[] = {{"16 colours", ColorMode::ansi16},
               {"256 colours", ColorMode::indexed256},
               {"24-bit colour", ColorMode::direct_rgb}};
  for (const auto& each : modes) {
    const std::size_t bound = bound_bytes(pictures, each.mode);
    for (const terminal::GlyphRepeat repeat :
         {terminal::GlyphRepeat::rep, terminal::GlyphRepeat::none}) {
      terminal::TerminalProfile profile{each.mode};
      profile.repeat = repeat;
      const std::size_t bytes = console_bytes(pictures, profile);
      std::printf("| zorvane, one Motorola sequence, %s, %s | %zu | %zu | %.2f |\n", each.name,
                  repeat == terminal::GlyphRepeat::rep ? "with REP (xterm)"
                                                       : "without REP (tmux, GNU screen, urxvt)",
                  bytes, bound, static_cast<double>(bytes) / static_cast<double>(bound));
    }
  }
  // The Linux console: 16 colours, bright foregrounds as bold on and off.
  const std::size_t linux_bytes =
      console_bytes(pictures, terminal::profile_for(terminal::TerminalNames{"linux", ""}));
  const std::size_t linux_bound = bound_bytes(pictures, ColorMode::ansi16);
  std::printf(
      "| zorvane, one Motorola sequence, the Linux console (TERM=linux) | %zu | %zu | %.2f |\n",
      linux_bytes, linux_bound,
      static_cast<double>(linux_bytes) / static_cast<double>(linux_bound));
  std::size_t text = 0;
  const Cells* before = &pictures.lead_in.back();
  for (const Cells& picture : pictures.sequence) {
    text += changed_text_bytes(*before, picture);
    before = &picture;
  }
  std::printf(
      "| the changed cells' own glyphs and erases alone (no moves, no colours) | %zu | | |\n",
      text);
  const std::size_t curses = ncurses_bytes_after(pictures.lead_in, pictures.sequence);
  const std::size_t bound = bound_bytes(pictures, ColorMode::ansi16);
  std::printf("| ncurses, one Motorola sequence, 16 colours | %zu | %zu | %.2f |\n", curses, bound,
              static_cast<double>(curses) / static_cast<double>(bound));
  print_blink_change(pictures.splash);
  std::printf("\n");
}

}  // namespace zorvane::bench
