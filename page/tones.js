//# allFunctionsCalledOnLoad
// The session's tones on Web Audio: square waves at the program's frequencies and lengths, back
// to back as the program queues them.
const timerHz = 1193182;
const cyclesPerTonePeriod = 2048;

export const tones = {
  audio: null,
  playing: [],  // { oscillator, start, stop }, in the order they sound
  end: 0,

  wake() {
    if (!this.audio) {
      this.audio = new AudioContext();
      this.volume = this.audio.createGain();
      this.volume.gain.value = 0.15;
      this.volume.connect(this.audio.destination);
      // The browser works out a square wave's table on its first use in a context, which took
      // the page 1.5 ms in the middle of an update; done here, before the first tone.
      this.audio.createOscillator().type = 'square';
    }
    if (this.audio.state === 'suspended') this.audio.resume();
  },

  // Back to back with the tone before it when that one still sounds; at once otherwise.
  play(divisor, periods) {
    if (!this.audio || this.audio.state !== 'running') return;
    const now = this.audio.currentTime;
    const start = Math.max(now, this.end);
    const stop = start + (periods * cyclesPerTonePeriod) / timerHz;
    const oscillator = this.audio.createOscillator();
    oscillator.type = 'square';
    oscillator.frequency.value = timerHz / divisor;
    oscillator.connect(this.volume);
    oscillator.start(start);
    oscillator.stop(stop);
    this.playing = this.playing.filter((tone) => tone.stop > now);
    this.playing.push({ oscillator, start, stop });
    this.end = stop;
  },

  withdraw() {
    const last = this.playing.pop();
    if (!last) return;
    const now = this.audio.currentTime;
    last.oscillator.stop(Math.max(now, last.start));
    this.end = last.start > now ? last.start : now;
  },

  silence() {
    if (!this.audio) return;
    const now = this.audio.currentTime;
    for (const tone of this.playing) tone.oscillator.stop(Math.max(now, tone.start));
    this.playing = [];
    this.end = now;
  },
};
