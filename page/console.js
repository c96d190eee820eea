//# allFunctionsCalledOnLoad
// The console's page: the session's screen in the canvas, its tones, every key-down to it. The
// messages are read and made in wire.js, the picture's fit worked out in fit.js (both pure, run
// by node in the tests); the cells are kept in cells.js; painter.js and tones.js draw and sound.
// docs/browser-wire.md.
// Each module's first line asks the engine to compile all of its functions as the module loads,
// not each on its first call: the first picture's handler took half again as long while they
// were compiled.
import { Screen, decodeUpdate, encodeCtrlBreak, encodeKeyDown, keyFlags } from './wire.js';
import { fitPicture, placeCanvas } from './fit.js';
import { Painter } from './painter.js';
import { rowText, screenCells, takeOneColour } from './cells.js';
import { tones } from './tones.js';
import { initTextMirror } from './text_mirror.js';
import { initTouchInput } from './touch_input.js';
import { initSessionEnd } from './session_end.js';
import { initGestureSound } from './gesture_sound.js';

const canvas = document.getElementById('screen');
const room = canvas.parentElement;
const statusLine = document.getElementById('status');
const textMirror = initTextMirror({
  mirror: document.getElementById('screen-text'), copyButton: document.getElementById('copy'), rowText,
});
const sessionEnd = initSessionEnd({ statusLine, againButton: document.getElementById('again') });

const screen = new Screen(screenCells, takeOneColour);
const painter = new Painter(canvas, screen);
let ended = false;

let fittedRatio = 0;

function refit() {
  const ratio = window.devicePixelRatio || 1;
  fittedRatio = ratio;
  const { left, top, width, height } = room.getBoundingClientRect();
  const fit = fitPicture({ width, height }, ratio);
  const place = placeCanvas(fit, { left, top, width, height }, ratio);
  Object.assign(canvas.style, {
    left: `${place.left}px`, top: `${place.top}px`, width: `${place.width}px`, height: `${place.height}px`,
    imageRendering: fit.smooth ? 'auto' : '',
  });
  const { store } = place;
  if (store.width === canvas.width && store.height === canvas.height && store.left === painter.left &&
      store.top === painter.top && painter.scale === fit.scale) return;
  painter.resize(store, fit.scale);
}

// A media query matches one ratio: each change arms the next.
function watchRatio() {
  window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
    refit();
    watchRatio();
  }, { once: true });
}

function applyUpdate(buffer) {
  // Not every browser tells of each change of ratio (an emulated one never does): each update
  // looks too.
  if ((window.devicePixelRatio || 1) !== fittedRatio) refit();
  const { records } = decodeUpdate(buffer);
  const changed = screen.take(records);
  painter.draw(changed);
  if (changed.runs.length > 0) textMirror.show(changed.first, changed.end);
  for (const entry of records) {
    if (entry.kind === 'tone') tones.play(entry.divisor, entry.periods);
    else if (entry.kind === 'withdraw') tones.withdraw();
    else if (entry.kind === 'silence') tones.silence();
    else if (entry.kind === 'end') {
      ended = true;
      sessionEnd.offerAgain('The program has ended.');
    }
  }
  // For the measures of the tests: a frame that a key can have caused (not a blink alone).
  if (changed.runs.length > 0) window.dispatchEvent(new CustomEvent('zorvane-drawn'));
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

function send(bytes) {
  if (socket.readyState === WebSocket.OPEN && !ended) socket.send(bytes);
}

function keyMessage(event) {
  const flags = keyFlags({
    shift: event.shiftKey,
    ctrl: event.ctrlKey,
    alt: event.altKey,
    meta: event.metaKey,
    altGraph: event.getModifierState('AltGraph'),
    numLock: event.getModifierState('NumLock'),
    repeat: event.repeat,
  });
  return encodeKeyDown({ code: event.code, key: event.key, flags });
}

const touchInput = initTouchInput({
  picture: canvas,
  input: document.getElementById('typing'),
  enterButton: document.getElementById('enter'),
  escapeButton: document.getElementById('escape'),
  sendKey: (code, key) => {
    tones.wake();
    send(encodeKeyDown({ code, key, flags: 0 }));
  },
});
initGestureSound(() => tones.wake());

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
  send(encodeCtrlBreak());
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

try {
  tones.wake();
} catch {
  // No Web Audio: the page is silent.
}
refit();
new ResizeObserver(refit).observe(room);
watchRatio();
