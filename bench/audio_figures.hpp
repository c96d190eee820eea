#pragma once

namespace zorvane::bench {

// Opens the audio device for real and prints what the tones cost and how they are timed: the
// wait between the help splash's two beeps (on the file-writing driver and on the machine's own
// device), how soon a tone is taken by the device after it is started, and the CPU an open
// device uses while no tone sounds.
void print_audio_figures();

}  // namespace zorvane::bench
