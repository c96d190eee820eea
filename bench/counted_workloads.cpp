// The workloads whose instructions scripts/count_instructions.sh counts under valgrind's
// cachegrind: each repeated a given number of times in one process, with nothing else in it
// that depends on time, the machine or its load, so that two runs with different repeats differ
// by exactly the instructions of the extra repeats.
//
//   zorvane_counted_workloads            the workloads, one a line: name and units a repeat
//   zorvane_counted_workloads NAME N     runs NAME's setup, then N repeats of it
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/browser/page_wire.hpp"
#include "console/terminal/key_decoder.hpp"
#include "console/terminal/picture_writer.hpp"
#include "console/window/picture_drawing.hpp"
#include "page_compression.hpp"
#include "picture_sequence.hpp"
#include "typed_input.hpp"

namespace zorvane::bench {
namespace {

using terminal::ColorMode;
using terminal::PictureWriter;

// The pictures of the start-up and one Motorola sequence, made once, in the setup.
const MotorolaRun& recorded_run() {
  static const MotorolaRun run = motorola_run(Polls::counted);
  return run;
}

// A workload: what one repeat is made of (its units: pictures, changes, bytes), and a setup that
// returns the repeat to run. Everything it needs is made in the setup, outside the count's
// difference.
struct Workload {
  const char* name;
  const char* unit;
  std::function<std::function<std::size_t()>()> setup;  // the repeat returns its units
};

constexpr std::size_t largest_frame_bytes = 65536;

// The make menu drawn whole on a cleared screen, as at start-up, after a resize or a stop.
auto whole_repaint(const terminal::TerminalProfile& profile) {
  return [profile] {
    return std::function<std::size_t()>(
        [writer = PictureWriter(profile), frame = std::string()]() mutable {
          frame.reserve(largest_frame_bytes);
          writer.forget_screen();
          frame.clear();
          writer.write_frame(recorded_run().menu, BlinkPhase::shown, frame);
          return std::size_t{1};
        });
  };
}

// The pictures of one Motorola sequence, each written as the difference from the one before; the
// sequence ends at the make menu where it began, so every repeat after the first writes the same.
auto sequence_pictures(const terminal::TerminalProfile& profile) {
  return [profile] {
    PictureWriter writer(profile);
    std::string frame;
    frame.reserve(largest_frame_bytes);
    writer.write_frame(recorded_run().menu, BlinkPhase::shown, frame);
    return std::function<std::size_t()>([writer, frame]() mutable {
      for (const Cells& picture : recorded_run().sequence) {
        frame.clear();
        writer.write_frame(picture, BlinkPhase::shown, frame);
      }
      return recorded_run().sequence.size();
    });
  };
}

// Every picture of the start-up and one sequence of each make, in order, as the figures write
// them into a pseudo-terminal (the writing itself, in the kernel, is not counted).
auto program_pictures(const terminal::TerminalProfile& profile) {
  return [profile] {
    return std::function<std::size_t()>(
        [writer = PictureWriter(profile), frame = std::string(),
         pictures = pictures_of_start_up_and_six_sequences()]() mutable {
          frame.reserve(largest_frame_bytes);
          for (const Cells& picture : pictures) {
            frame.clear();
            writer.write_frame(picture, BlinkPhase::shown, frame);
          }
          return pictures.size();
        });
  };
}

// The splash's blinking warning hidden, then shown again: two changes.
auto blink_changes(ColorMode mode) {
  return [mode] {
    PictureWriter writer(mode);
    std::string frame;
    frame.reserve(largest_frame_bytes);
    writer.write_frame(recorded_run().splash, BlinkPhase::shown, frame);
    return std::function<std::size_t()>([writer, frame]() mutable {
      for (const BlinkPhase phase : {BlinkPhase::hidden, BlinkPhase::shown}) {
        frame.clear();
        writer.write_frame(recorded_run().splash, phase, frame);
      }
      return std::size_t{2};
    });
  };
}

auto key_decoder_bytes() {
  return [] {
    return std::function<std::size_t()>(
        [decoder = terminal::KeyDecoder(terminal::KeyDialect::xterm),
         inputs = terminal::DecodedInputs()]() mutable {
          inputs.clear();
          decoder.feed(typed_bytes, inputs);
          return typed_bytes.size();
        });
  };
}

// The window's drawing into memory at 2x (1440 x 800), as the window draws it: no window
// system call.
class DrawingAt2x {
 public:
  DrawingAt2x() : pixels_(static_cast<std::size_t>(width_px) * height_px) {
    drawing_.retarget(window::PixelTarget{pixels_.data(), width_px, width_px, height_px}, {});
  }
  void draw(const Cells& cells, BlinkPhase phase) { drawing_.draw(cells, phase); }

 private:
  static constexpr int width_px = 1440;
  static constexpr int height_px = 800;
  std::vector<std::uint32_t> pixels_;
  window::PictureDrawing drawing_;
};

// Two pictures each of which differs from the other in every cell.
auto window_whole_pictures() {
  return [] {
    auto drawing = std::make_shared<DrawingAt2x>();
    return std::function<std::size_t()>(
        [drawing, blocks = filled(219, 0x1F), blanks = filled(' ', 0x70)] {
          drawing->draw(blocks, BlinkPhase::shown);
          drawing->draw(blanks, BlinkPhase::shown);
          return std::size_t{2};
        });
  };
}

// Every picture of the start-up and one sequence of each make, in order.
auto window_program_pictures() {
  return [] {
    auto drawing = std::make_shared<DrawingAt2x>();
    return std::function<std::size_t()>(
        [drawing, pictures = pictures_of_start_up_and_six_sequences()] {
          for (const Cells& picture : pictures) {
            drawing->draw(picture, BlinkPhase::shown);
          }
          return pictures.size();
        });
  };
}

// The pictures of one Motorola sequence as the page's server sends them: each the difference from
// the one sent before it.
auto page_sequence_pictures() {
  return [] {
    return std::function<std::size_t()>(
        [update = std::vector<std::uint8_t>(largest_frame_bytes)]() mutable {
          const Cells* sent = &recorded_run().menu;
          for (const Cells& picture : recorded_run().sequence) {
            update.clear();
            browser::append_picture_difference(*sent, picture, update);
            sent = &picture;
          }
          return recorded_run().sequence.size();
        });
  };
}

// The same pictures compressed as the server's permessage-deflate compresses them for a page
// that offers it (every browser does): the difference, then the deflating of it.
auto page_sequence_pictures_deflated() {
  return [] {
    return std::function<std::size_t()>(
        [update = std::vector<std::uint8_t>(largest_frame_bytes),
         compression = std::make_shared<PageCompression>()]() mutable {
          const Cells* sent = &recorded_run().menu;
          for (const Cells& picture : recorded_run().sequence) {
            update.clear();
            browser::append_picture_difference(*sent, picture, update);
            compression->compressed_bytes(update);
            sent = &picture;
          }
          return recorded_run().sequence.size();
        });
  };
}

// Every picture of the start-up and one sequence of each make, in order, on the page's wire.
auto page_program_pictures() {
  return [] {
    return std::function<std::size_t()>([update = std::vector<std::uint8_t>(largest_frame_bytes),
                                         pictures = pictures_of_start_up_and_six_sequences(),
                                         blank = Cells()]() mutable {
      const Cells* sent = &blank;
      for (const Cells& picture : pictures) {
        update.clear();
        browser::append_picture_difference(*sent, picture, update);
        sent = &picture;
      }
      return pictures.size();
    });
  };
}

// REP is the xterm family's: the profile of such a terminal in 16 colours.
terminal::TerminalProfile repeating_16() {
  terminal::TerminalProfile profile{ColorMode::ansi16};
  profile.repeat = terminal::GlyphRepeat::rep;
  return profile;
}

std::vector<Workload> workloads() {
  using terminal::TerminalProfile;
  return {
      {"terminal_whole_repaint_16", "picture", whole_repaint(TerminalProfile{ColorMode::ansi16})},
      {"terminal_whole_repaint_16_rep", "picture", whole_repaint(repeating_16())},
      {"terminal_whole_repaint_256", "picture",
       whole_repaint(TerminalProfile{ColorMode::indexed256})},
      {"terminal_whole_repaint_24bit", "picture",
       whole_repaint(TerminalProfile{ColorMode::direct_rgb})},
      {"terminal_sequence_picture_16", "picture",
       sequence_pictures(TerminalProfile{ColorMode::ansi16})},
      {"terminal_sequence_picture_16_rep", "picture", sequence_pictures(repeating_16())},
      {"terminal_sequence_picture_256", "picture",
       sequence_pictures(TerminalProfile{ColorMode::indexed256})},
      {"terminal_sequence_picture_24bit", "picture",
       sequence_pictures(TerminalProfile{ColorMode::direct_rgb})},
      {"terminal_program_picture_16", "picture",
       program_pictures(TerminalProfile{ColorMode::ansi16})},
      {"terminal_program_picture_16_rep", "picture", program_pictures(repeating_16())},
      {"terminal_program_picture_256", "picture",
       program_pictures(TerminalProfile{ColorMode::indexed256})},
      {"terminal_program_picture_24bit", "picture",
       program_pictures(TerminalProfile{ColorMode::direct_rgb})},
      {"terminal_blink_change_16", "change", blink_changes(ColorMode::ansi16)},
      {"terminal_blink_change_256", "change", blink_changes(ColorMode::indexed256)},
      {"terminal_blink_change_24bit", "change", blink_changes(ColorMode::direct_rgb)},
      {"key_decoder_byte", "byte", key_decoder_bytes()},
      {"window_whole_picture_2x", "picture", window_whole_pictures()},
      {"window_program_picture_2x", "picture", window_program_pictures()},
      {"page_sequence_picture", "picture", page_sequence_pictures()},
      {"page_program_picture", "picture", page_program_pictures()},
      {"page_sequence_picture_deflated", "picture", page_sequence_pictures_deflated()},
  };
}

}  // namespace
}  // namespace zorvane::bench

int main(int argc, char** argv) {
  const std::vector<zorvane::bench::Workload> all = zorvane::bench::workloads();
  if (argc == 1) {
    for (const auto& workload : all) {
      std::printf("%s %s\n", workload.name, workload.unit);
    }
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s [WORKLOAD REPEATS]\n", argv[0]);
    return 2;
  }
  for (const auto& workload : all) {
    if (std::strcmp(workload.name, argv[1]) != 0) {
      continue;
    }
    const std::function<std::size_t()> repeat = workload.setup();
    const long repeats = std::strtol(argv[2], nullptr, 10);
    std::size_t units = 0;
    for (long n = 0; n < repeats; ++n) {
      units += repeat();
    }
    std::printf("%zu\n", repeats > 0 ? units / static_cast<std::size_t>(repeats) : 0);
    return 0;
  }
  std::fprintf(stderr, "%s: no workload named %s\n", argv[0], argv[1]);
  return 2;
}
