//# allFunctionsCalledOnLoad
// The screen's cells where cells.wasm (made from cells.wat) works on them: loaded, with the font,
// the colours and the code units of the glyphs put in its memory once. What goes over every cell
// is done there: the drawing, a one-colour run taken in, the rows' text. Compiled code takes
// steady time from the first picture on, where a script's loop runs slowly until the engine has
// optimised it; a browser that runs no WebAssembly gets the same in script.
import { glyphRows, palette, unicodeOfGlyph } from './vga-font.js';
import { cellCount, columns } from './wire.js';
import { scriptCells } from './cells_script.js';

async function loadCells() {
  try {
    return (await WebAssembly.instantiateStreaming(fetch('cells.wasm'))).instance.exports;
  } catch {
    return scriptCells();
  }
}
const cells = await loadCells();
const { memory } = cells;
new Uint8Array(memory.buffer, cells.fontAt.value, glyphRows.length).set(glyphRows);
// Colours as the canvas's 32-bit pixels (little-endian RGBA).
new Int32Array(memory.buffer, cells.paletteAt.value, palette.length).set(
  palette.map(([red, green, blue]) => (0xff << 24) | (blue << 16) | (green << 8) | red));
// Every shape of the code page is one UTF-16 unit.
new Uint16Array(memory.buffer, cells.unitTableAt.value, unicodeOfGlyph.length).set(
  Array.from(unicodeOfGlyph, (shape) => shape.charCodeAt(0)));

export const { drawCells, pixelsAt } = cells;
// The screen's cells (glyph code, attribute), for a Screen made on them.
export const screenCells = new Uint8Array(memory.buffer, cells.cellsAt.value, cellCount * 2);
export { memory };

const runGlyphs = new Uint8Array(memory.buffer, cells.glyphsAt.value, cellCount);
const rowUnits = new Uint16Array(memory.buffer, cells.unitsAt.value, columns);

// A one-colour run (its glyph codes and their attribute) into the cells from `first` on.
export function takeOneColour(first, glyphs, attribute) {
  runGlyphs.set(glyphs);
  cells.takeOneColour(first, glyphs.length, attribute);
}

// The row's text as it stands, without its trailing spaces; a blinking cell is its glyph.
export function rowText(row) {
  return String.fromCharCode.apply(null, rowUnits.subarray(0, cells.rowUnits(row)));
}
