// The cells drawn in script, for a browser that runs no WebAssembly (iOS's Lockdown Mode, for
// one): the same memory, the same exports and the same pixels as cells.wasm (cells.wat), which
// the tests hold it to. No DOM: node runs this module in the tests.
import { cellCount, columns } from './wire.js';
import { cellHeight, cellWidth, pictureWidth } from './fit.js';

// Where cells.wat keeps each part in its memory, and its pages of 64 KiB.
const layout = {
  cellsAt: 0, fontAt: 4096, paletteAt: 8192, glyphsAt: 12288, unitTableAt: 16384, unitsAt: 16896, pixelsAt: 65536, pages: 19,
};

export function scriptCells() {
  const buffer = new ArrayBuffer(layout.pages * 65536);
  const bytes = new Uint8Array(buffer);
  const colours = new Int32Array(buffer, layout.paletteAt, 16);
  const pixels = new Int32Array(buffer, layout.pixelsAt, cellCount * cellWidth * cellHeight);
  const unitTable = new Uint16Array(buffer, layout.unitTableAt, 256);
  const units = new Uint16Array(buffer, layout.unitsAt, columns);

  // One cell, with no branch on what it holds (a branch the optimised code has not seen taken
  // sends it back to the interpreter).
  function drawCell(index, hiding) {
    const shown = bytes[layout.cellsAt + index * 2];
    const attribute = bytes[layout.cellsAt + index * 2 + 1];
    const glyph = shown ^ ((shown ^ 0x20) & -((attribute >> 7) & hiding));
    const background = colours[(attribute >> 4) & 0x07];
    const difference = colours[attribute & 0x0f] ^ background;
    const ninth = (glyph - 192) >>> 0 < 32 ? 1 : 0;  // the line-drawing codes 192 to 223
    let at = Math.floor(index / columns) * cellHeight * pictureWidth + (index % columns) * cellWidth;
    for (let row = 0; row < cellHeight; row++, at += pictureWidth) {
      const bits = bytes[layout.fontAt + glyph * cellHeight + row];
      for (let column = 0; column < 8; column++) {
        pixels[at + column] = background ^ (difference & -((bits >> (7 - column)) & 1));
      }
      pixels[at + 8] = background ^ (difference & -(bits & ninth));
    }
  }

  return {
    memory: { buffer },
    drawCells(first, end, hiding) {
      for (let index = first; index < end; index++) drawCell(index, hiding);
    },
    takeOneColour(first, count, attribute) {
      if (first + count > cellCount) return;
      for (let index = 0; index < count; index++) {
        bytes[layout.cellsAt + (first + index) * 2] = bytes[layout.glyphsAt + index];
        bytes[layout.cellsAt + (first + index) * 2 + 1] = attribute;
      }
    },
    rowUnits(row) {
      if (row >= cellCount / columns) return 0;
      let end = 0;
      for (let column = 0; column < columns; column++) {
        units[column] = unitTable[bytes[layout.cellsAt + (row * columns + column) * 2]];
        if (units[column] !== 0x20) end = column + 1;
      }
      return end;
    },
    cellsAt: { value: layout.cellsAt },
    fontAt: { value: layout.fontAt },
    paletteAt: { value: layout.paletteAt },
    pixelsAt: { value: layout.pixelsAt },
    glyphsAt: { value: layout.glyphsAt },
    unitTableAt: { value: layout.unitTableAt },
    unitsAt: { value: layout.unitsAt },
  };
}
