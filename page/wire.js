//# allFunctionsCalledOnLoad
// The page's side of the messages between the page and its session (docs/browser-wire.md): the
// updates read into records, the key-downs made into bytes. No DOM: node runs this module in the
// tests against the server's own encoder.

export const columns = 80;
export const rows = 25;
export const cellCount = columns * rows;

export const record = { cells: 1, blink: 2, tone: 3, withdraw: 4, silence: 5, end: 6, oneColour: 7 };
export const pageMessage = { keyDown: 1, ctrlBreak: 2 };
export const keyFlag = { shift: 1, ctrl: 2, alt: 4, meta: 8, altGraph: 16, numLock: 32, repeat: 64 };
const longestKeyText = 32;

function cellRun(view, at, first, count) {
  if (first + count > cellCount) return null;
  return { kind: 'cells', first, cells: new Uint8Array(view.buffer, view.byteOffset + at, count * 2) };
}

// One colour's run: its glyph codes, as they came, and their one attribute.
function oneColourRun(view, at, first, count, attribute) {
  if (first + count > cellCount) return null;
  return { kind: 'oneColour', first, glyphs: new Uint8Array(view.buffer, view.byteOffset + at, count), attribute };
}

// The record at `at` and where the next begins; null when the bytes are no such record.
function readRecord(view, at) {
  const left = view.byteLength - at;
  const kind = view.getUint8(at);
  if (kind === record.cells && left >= 5) {
    const first = view.getUint16(at + 1, true);
    const count = view.getUint16(at + 3, true);
    if (left < 5 + count * 2) return null;
    return { entry: cellRun(view, at + 5, first, count), next: at + 5 + count * 2 };
  }
  if (kind === record.oneColour && left >= 6) {
    const first = view.getUint16(at + 1, true);
    const count = view.getUint16(at + 3, true);
    if (left < 6 + count) return null;
    return { entry: oneColourRun(view, at + 6, first, count, view.getUint8(at + 5)), next: at + 6 + count };
  }
  if (kind === record.blink && left >= 2) {
    const phase = view.getUint8(at + 1);
    return { entry: phase > 1 ? null : { kind: 'blink', hidden: phase === 1 }, next: at + 2 };
  }
  if (kind === record.tone && left >= 7) {
    const divisor = view.getUint16(at + 1, true);
    const entry = divisor === 0 ? null : { kind: 'tone', divisor, periods: view.getUint32(at + 3, true) };
    return { entry, next: at + 7 };
  }
  if (kind === record.withdraw) return { entry: { kind: 'withdraw' }, next: at + 1 };
  if (kind === record.silence) return { entry: { kind: 'silence' }, next: at + 1 };
  if (kind === record.end) return { entry: { kind: 'end' }, next: at + 1 };
  return null;
}

// An update's records in order. `whole` is false when the bytes stop being an update; the records
// before that place are still given.
export function decodeUpdate(bytes) {
  const view = bytes instanceof ArrayBuffer ? new DataView(bytes) : new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const records = [];
  let at = 0;
  while (at < view.byteLength) {
    const read = readRecord(view, at);
    if (!read || !read.entry) return { records, whole: false };
    records.push(read.entry);
    at = read.next;
  }
  return { records, whole: true };
}

// The modifier state of a key-down as the session reads it.
export function keyFlags({ shift, ctrl, alt, meta, altGraph, numLock, repeat }) {
  return (shift ? keyFlag.shift : 0) | (ctrl ? keyFlag.ctrl : 0) | (alt ? keyFlag.alt : 0) |
    (meta ? keyFlag.meta : 0) | (altGraph ? keyFlag.altGraph : 0) | (numLock ? keyFlag.numLock : 0) |
    (repeat ? keyFlag.repeat : 0);
}

// Cut at a character's boundary, so that the session never gets half a character.
function utf8Text(text) {
  const bytes = new TextEncoder().encode(text);
  if (bytes.length <= longestKeyText) return bytes;
  let end = longestKeyText;
  while (end > 0 && (bytes[end] & 0xc0) === 0x80) end--;
  return bytes.slice(0, end);
}

// A key-down: KeyboardEvent.code, .key and the flags.
export function encodeKeyDown({ code, key, flags }) {
  const codeBytes = utf8Text(code);
  const keyBytes = utf8Text(key);
  const bytes = new Uint8Array(4 + codeBytes.length + keyBytes.length);
  bytes.set([pageMessage.keyDown, flags, codeBytes.length], 0);
  bytes.set(codeBytes, 3);
  bytes[3 + codeBytes.length] = keyBytes.length;
  bytes.set(keyBytes, 4 + codeBytes.length);
  return bytes;
}

export function encodeCtrlBreak() {
  return new Uint8Array([pageMessage.ctrlBreak]);
}

function addRun(changed, first, count) {
  changed.runs.push({ first, count });
  changed.first = Math.min(changed.first, first);
  changed.end = Math.max(changed.end, first + count);
}

// The session's screen as the page keeps it: the cells and the blink phase, from the records.
export class Screen {
  // `cells` (glyph code, attribute) may be given, with `takeOneColour(first, glyphs, attribute)`
  // that puts a one-colour run into them: the page keeps its cells where its painter draws them
  // from, and takes runs in there.
  constructor(cells = new Uint8Array(cellCount * 2), takeOneColour = null) {
    this.cells = cells;
    this.blinkHidden = false;
    this.takeOneColour = takeOneColour || ((first, glyphs, attribute) => {
      for (let index = 0; index < glyphs.length; index++) {
        this.cells[(first + index) * 2] = glyphs[index];
        this.cells[(first + index) * 2 + 1] = attribute;
      }
    });
  }

  // The records that change the picture taken in; what the painter must draw again is given back,
  // with the cells from `first` to `end` (not included) that the runs span.
  take(records) {
    const changed = { runs: [], first: cellCount, end: 0, blink: false };
    for (const entry of records) {
      if (entry.kind === 'cells') {
        this.cells.set(entry.cells, entry.first * 2);
        addRun(changed, entry.first, entry.cells.length / 2);
      } else if (entry.kind === 'oneColour') {
        this.takeOneColour(entry.first, entry.glyphs, entry.attribute);
        addRun(changed, entry.first, entry.glyphs.length);
      } else if (entry.kind === 'blink' && entry.hidden !== this.blinkHidden) {
        this.blinkHidden = entry.hidden;
        changed.blink = true;
      }
    }
    return changed;
  }

  // The glyph the cell shows now: a blinking cell's is hidden in the blink's off phase.
  shownGlyph(index) {
    const attribute = this.cells[index * 2 + 1];
    return (attribute & 0x80) !== 0 && this.blinkHidden ? 0x20 : this.cells[index * 2];
  }
}
