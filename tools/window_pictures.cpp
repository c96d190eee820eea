// Writes pictures of the window, as the offscreen renderer draws it at twice the size, at the
// make menu and at the Motorola model menu: one binary PPM file each, into the given folder.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/steady_clock.hpp"
#include "console/window/window_platform.hpp"
#include "tests/support/scripted_run.hpp"

namespace {

using zorvane::Cells;

// The pictures at the program's first four waits for a key, taking the splash with a space,
// choosing Motorola and passing its attach prompt.
std::vector<Cells> pictures_at_key_waits() {
  zorvane::testing::ScriptedRun run = zorvane::testing::ScriptedRun::typing(" m ");
  run.run();
  return run.key_waits();
}

bool write_ppm(const zorvane::WindowPixels& pixels, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  std::fprintf(file, "P6\n%d %d\n255\n", pixels.width_px, pixels.height_px);
  for (const zorvane::Rgb rgb : pixels.pixels) {
    const unsigned char bytes[3] = {rgb.red, rgb.green, rgb.blue};
    std::fwrite(bytes, 1, sizeof(bytes), file);
  }
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zorvane_window_pictures FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  const zorvane::SteadyClock clock;
  const std::unique_ptr<zorvane::WindowPlatform> window = zorvane::WindowPlatform::open(clock);
  if (!window) {
    return 1;
  }
  window->resize_window(1440, 800);
  const std::vector<Cells> pictures = pictures_at_key_waits();
  if (pictures.size() < 4) {
    std::fprintf(stderr, "zorvane_window_pictures: the program did not reach the model menu\n");
    return 1;
  }
  const std::vector<std::pair<std::size_t, std::string>> wanted = {{1, "window-make-menu.ppm"},
                                                                   {3, "window-model-menu.ppm"}};
  for (const auto& [index, name] : wanted) {
    window->show(pictures[index]);
    if (!write_ppm(window->pixels(), folder + "/" + name)) {
      std::fprintf(stderr, "zorvane_window_pictures: cannot write %s\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
