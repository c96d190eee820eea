// The console's page: draws the session's screen into the canvas from the VGA font, plays its
// tones and sends every key-down to it. The messages are described in docs/browser-wire.md.
import { glyphRows, palette } from './vga-font.js';
import { initTextMirror } from './text_mirror.js';
import { initTouchInput, plainKeyDown } from './touch_input.js';
import { initSessionEnd } from './session_end.js';
import { initGestureSound } from './gesture_sound.js';

const columns = 80;
const rows = 25;
const cellWidth = 9;
const cellHeight = 16;
const pictureWidth = columns * cellWidth;
const pictureHeight = rows * cellHeight;
const timerHz = 1193182;
const cyclesPerTonePeriod = 2048;

const record = { cells: 1, blink: 2, tone: 3, withdraw: 4, silence: 5, end: 6, oneColour: 7 };
const pageMessage = { keyDown: 1, ctrlBreak: 2 };
const keyFlag = { shift: 1, ctrl: 2, alt: 4, meta: 8, altGraph: 16, numLock: 32, repeat: 64 };

const canvas = document.getElementById('screen');
const context = canvas.getContext('2d', { alpha: false });
const statusLine = document.getElementById('status');
const againButton = document.getElementById('again');
const textMirror = initTextMirror({ mirror: document.getElementById('screen-text'), copyButton: document.getElementById('copy') });
const sessionEnd = initSessionEnd({ statusLine, againButton });

// Colours as the canvas's 32-bit pixels (little-endian RGBA).
const pixelOf = palette.map(([red, green, blue]) => ((0xff << 24) | (blue << 16) | (green << 8) | red) >>> 0);

const cells = new Uint8Array(columns * rows * 2);  // glyph code, attribute
let blinkHidden = false;
let scale = 1;
let image = null;
let pixels = null;
let ended = false;

// The largest whole scale of device pixels that fits, so that every font pixel is a sharp square.
function fitCanvas() {
  const ratio = window.devicePixelRatio || 1;
  const room = canvas.parentElement.getBoundingClientRect();
  const fits = Math.floor(Math.min((room.width * ratio) / pictureWidth, (room.height * ratio) / pictureHeight));
  const wanted = Math.max(1, fits);
  if (wanted === scale && image) return;
  scale = wanted;
  canvas.width = pictureWidth * scale;
  canvas.height = pictureHeight * scale;
  canvas.style.width = `${canvas.width / ratio}px`;
  canvas.style.height = `${canvas.height / ratio}px`;
  context.imageSmoothingEnabled = false;
  image = context.createImageData(canvas.width, canvas.height);
  pixels = new Uint32Array(image.data.buffer);
  drawCells(0, columns * rows);
  context.putImageData(image, 0, 0);
}

function drawCell(index) {
  let glyph = cells[index * 2];
  const attribute = cells[index * 2 + 1];
  if ((attribute & 0x80) !== 0 && blinkHidden) glyph = 0x20;
  const foreground = pixelOf[attribute & 0x0f];
  const background = pixelOf[(attribute >> 4) & 0x07];
  const ninthRepeatsEighth = glyph >= 192 && glyph <= 223;
  const left = (index % columns) * cellWidth * scale;
  const top = Math.floor(index / columns) * cellHeight * scale;
  const stride = canvas.width;
  for (let y = 0; y < cellHeight; y++) {
    const bits = glyphRows[glyph * cellHeight + y];
    for (let x = 0; x < cellWidth; x++) {
      const on = x < 8 ? (bits >> (7 - x)) & 1 : ninthRepeatsEighth ? bits & 1 : 0;
      const colour = on ? foreground : background;
      for (let dy = 0; dy < scale; dy++) {
        const start = (top + y * scale + dy) * stride + left + x * scale;
        pixels.fill(colour, start, start + scale);
      }
    }
  }
}

function drawCells(first, count) {
  for (let index = first; index < first + count; index++) drawCell(index);
}

// The rows from the first to the last changed cell, put on the canvas in one go.
function putRows(firstCell, endCell) {
  const top = Math.floor(firstCell / columns) * cellHeight * scale;
  const bottom = (Math.floor((endCell - 1) / columns) + 1) * cellHeight * scale;
  context.putImageData(image, 0, 0, 0, top, canvas.width, bottom - top);
}

const tones = {
  audio: null,
  playing: [],  // { oscillator, start, stop }, in the order they sound
  end: 0,

  wake() {
    if (!this.audio) {
      this.audio = new AudioContext();
      this.volume = this.audio.createGain();
      this.volume.gain.value = 0.15;
      this.volume.connect(this.audio.destination);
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

function applyUpdate(buffer) {
  const view = new DataView(buffer);
  let at = 0;
  let firstChanged = Infinity;
  let endChanged = 0;
  let blinkChanged = false;
  while (at < view.byteLength) {
    const kind = view.getUint8(at++);
    if (kind === record.cells) {
      const first = view.getUint16(at, true);
      const count = view.getUint16(at + 2, true);
      at += 4;
      cells.set(new Uint8Array(buffer, at, count * 2), first * 2);
      at += count * 2;
      drawCells(first, count);
      firstChanged = Math.min(firstChanged, first);
      endChanged = Math.max(endChanged, first + count);
    } else if (kind === record.oneColour) {
      const first = view.getUint16(at, true);
      const count = view.getUint16(at + 2, true);
      const attribute = view.getUint8(at + 4);
      at += 5;
      for (let index = 0; index < count; index++) {
        cells[(first + index) * 2] = view.getUint8(at + index);
        cells[(first + index) * 2 + 1] = attribute;
      }
      at += count;
      drawCells(first, count);
      firstChanged = Math.min(firstChanged, first);
      endChanged = Math.max(endChanged, first + count);
    } else if (kind === record.blink) {
      blinkHidden = view.getUint8(at++) === 1;
      blinkChanged = true;
    } else if (kind === record.tone) {
      tones.play(view.getUint16(at, true), view.getUint32(at + 2, true));
      at += 6;
    } else if (kind === record.withdraw) {
      tones.withdraw();
    } else if (kind === record.silence) {
      tones.silence();
    } else if (kind === record.end) {
      ended = true;
      offerAgain('The program has ended.');
    } else {
      return;
    }
  }
  const cellsChanged = endChanged > 0;
  if (cellsChanged) textMirror.show(cells, firstChanged, endChanged);
  if (blinkChanged) {
    for (let index = 0; index < columns * rows; index++) {
      if ((cells[index * 2 + 1] & 0x80) !== 0) drawCell(index);
    }
    firstChanged = 0;
    endChanged = columns * rows;
  }
  if (endChanged > 0) {
    putRows(firstChanged, endChanged);
    // For the measures of the tests: a frame that a key can have caused (not a blink alone).
    if (cellsChanged) window.dispatchEvent(new CustomEvent('zorvane-drawn'));
  }
}

function offerAgain(message) {
  statusLine.textContent = message;
  againButton.hidden = false;
}

const socketUrl = new URL('session', location.href);
socketUrl.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
const socket = new WebSocket(socketUrl);
socket.binaryType = 'arraybuffer';
socket.addEventListener('open', () => { statusLine.textContent = 'Connected.'; });
socket.addEventListener('message', (event) => {
  if (event.data instanceof ArrayBuffer) applyUpdate(event.data);
});
socket.addEventListener('close', (event) => {
  if (!ended) sessionEnd.closed(event);
});

const encoder = new TextEncoder();
const touchInput = initTouchInput({
  picture: canvas,
  input: document.getElementById('typing'),
  enterButton: document.getElementById('enter'),
  escapeButton: document.getElementById('escape'),
  sendKey: (code, key) => {
    tones.wake();
    send(keyMessage(plainKeyDown(code, key)));
  },
});
initGestureSound(() => tones.wake());

function send(bytes) {
  if (socket.readyState === WebSocket.OPEN && !ended) socket.send(bytes);
}

function keyMessage(event) {
  const code = encoder.encode(event.code).slice(0, 32);
  const key = encoder.encode(event.key).slice(0, 32);
  const flags =
    (event.shiftKey ? keyFlag.shift : 0) |
    (event.ctrlKey ? keyFlag.ctrl : 0) |
    (event.altKey ? keyFlag.alt : 0) |
    (event.metaKey ? keyFlag.meta : 0) |
    (event.getModifierState('AltGraph') ? keyFlag.altGraph : 0) |
    (event.getModifierState('NumLock') ? keyFlag.numLock : 0) |
    (event.repeat ? keyFlag.repeat : 0);
  const bytes = new Uint8Array(4 + code.length + key.length);
  bytes.set([pageMessage.keyDown, flags, code.length], 0);
  bytes.set(code, 3);
  bytes[3 + code.length] = key.length;
  bytes.set(key, 4 + code.length);
  return bytes;
}

// Every key-down goes to the console, and the browser does nothing with it that it can be kept
// from doing.
window.addEventListener('keydown', (event) => {
  if (touchInput.takesKeyDown(event)) return;
  event.preventDefault();
  tones.wake();
  send(keyMessage(event));
}, { capture: true });
window.addEventListener('keyup', (event) => event.preventDefault(), { capture: true });

document.getElementById('break').addEventListener('click', (event) => {
  tones.wake();
  send(new Uint8Array([pageMessage.ctrlBreak]));
  event.currentTarget.blur();
});
document.getElementById('full').addEventListener('click', async (event) => {
  event.currentTarget.blur();
  try {
    await document.documentElement.requestFullscreen();
    // Full screen lets a page keep Escape, Ctrl+W and the like, where the browser offers it.
    if (navigator.keyboard && navigator.keyboard.lock) await navigator.keyboard.lock();
  } catch {
    // Full screen refused: the page goes on in its window.
  }
});

window.addEventListener('resize', fitCanvas);
window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', fitCanvas);
try {
  tones.wake();
} catch {
  // No Web Audio: the page is silent.
}
fitCanvas();
