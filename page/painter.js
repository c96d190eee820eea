// Paints the session's screen into the canvas: the changed cells drawn from the VGA font into
// the picture at one pixel a font pixel, and in each row the stretch of them scaled, without
// smoothing, onto the canvas in one drawImage.
import { glyphRows, palette } from './vga-font.js';
import { cellCount, columns, rows } from './wire.js';
import { cellHeight, cellWidth, pictureHeight, pictureWidth } from './fit.js';

// Colours as the canvas's 32-bit pixels (little-endian RGBA).
const pixelOf = Int32Array.from(palette, ([red, green, blue]) => (0xff << 24) | (blue << 16) | (green << 8) | red);

// Every glyph's pixels as masks, all ones where the foreground shows, so that a cell is drawn
// with no branch a pixel. The line-drawing codes 192 to 223 repeat their eighth column in the
// ninth, as the VGA did.
const glyphMasks = new Int32Array(256 * cellHeight * cellWidth);
for (let glyph = 0; glyph < 256; glyph++) {
  const ninth = glyph >= 192 && glyph <= 223 ? 1 : 0;
  for (let y = 0; y < cellHeight; y++) {
    const bits = glyphRows[glyph * cellHeight + y];
    const at = (glyph * cellHeight + y) * cellWidth;
    for (let x = 0; x < 8; x++) glyphMasks[at + x] = bits & (0x80 >> x) ? -1 : 0;
    glyphMasks[at + 8] = bits & ninth ? -1 : 0;
  }
}

export class Painter {
  constructor(canvas, screen) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d', { alpha: false });
    this.screen = screen;
    // The picture at one pixel a font pixel: the changed cells are drawn into its pixels, put on
    // its canvas and from there each row's changed stretch scaled onto the screen's canvas.
    this.picture = document.createElement('canvas');
    this.picture.width = pictureWidth;
    this.picture.height = pictureHeight;
    this.pictureContext = this.picture.getContext('2d', { alpha: false });
    this.image = new ImageData(pictureWidth, pictureHeight);
    this.pixels = new Int32Array(this.image.data.buffer);
    this.scale = 1;
    this.hiding = 0;  // 1 while blinking cells are hidden
    this.left = 0;
    this.top = 0;
    this.firstChanged = new Uint8Array(rows);  // per row: its first changed column, and past its last
    this.endChanged = new Uint8Array(rows);
  }

  // A new backing store (`store` as fit.js places it) at a scale: everything drawn again.
  resize(store, scale) {
    this.canvas.width = store.width;
    this.canvas.height = store.height;
    this.left = store.left;
    this.top = store.top;
    this.scale = scale;
    this.context.fillStyle = '#000';
    this.context.fillRect(0, 0, store.width, store.height);
    this.draw({ runs: [{ first: 0, count: cellCount }], blink: false });
  }

  // One cell into the picture's pixels. A function a cell, short and called often, is optimised
  // as a whole early; with no branch on what the cells hold, none of its branches is first taken
  // after it has been optimised (which throws it back to the interpreter).
  drawCell(index) {
    const { pixels } = this;
    const { cells } = this.screen;
    const attribute = cells[index * 2 + 1];
    const glyph = cells[index * 2];
    const hidden = (attribute >> 7) & this.hiding;
    const background = pixelOf[(attribute >> 4) & 0x07];
    const difference = pixelOf[attribute & 0x0f] ^ background;
    let mask = (glyph ^ ((glyph ^ 0x20) & -hidden)) * cellHeight * cellWidth;
    let at = Math.floor(index / columns) * cellHeight * pictureWidth + (index % columns) * cellWidth;
    for (let y = 0; y < cellHeight; y++, at += pictureWidth - cellWidth) {
      for (let x = 0; x < cellWidth; x++) pixels[at++] = background ^ (difference & glyphMasks[mask++]);
    }
  }

  // What Screen.take says changed: its runs, and on a change of blink phase the blinking cells;
  // then in each row the stretch from its first to its last changed cell onto the screen.
  draw(changed) {
    const { firstChanged, endChanged } = this;
    this.hiding = this.screen.blinkHidden ? 1 : 0;
    firstChanged.fill(columns);
    endChanged.fill(0);
    const mark = (index) => {
      const row = Math.floor(index / columns);
      const column = index % columns;
      if (column < firstChanged[row]) firstChanged[row] = column;
      if (column >= endChanged[row]) endChanged[row] = column + 1;
    };
    for (const run of changed.runs) {
      if (run.count === 0) continue;
      const end = run.first + run.count;
      for (let index = run.first; index < end; index++) this.drawCell(index);
      for (let row = Math.floor(run.first / columns); row * columns < end; row++) {
        mark(Math.max(run.first, row * columns));
        mark(Math.min(end, (row + 1) * columns) - 1);
      }
    }
    if (changed.blink) {
      const { cells } = this.screen;
      for (let index = 0; index < cellCount; index++) {
        if ((cells[index * 2 + 1] & 0x80) === 0) continue;
        this.drawCell(index);
        mark(index);
      }
    }
    this.show();
  }

  // The changed rows put on the picture's canvas in one go (each put costs the browser a copy of
  // its own), and from there each row's stretch scaled onto the screen's.
  show() {
    const { context, scale, firstChanged, endChanged } = this;
    let top = rows;
    let bottom = 0;
    for (let row = 0; row < rows; row++) {
      if (endChanged[row] <= firstChanged[row]) continue;
      top = Math.min(top, row);
      bottom = row + 1;
    }
    if (bottom === 0) return;
    this.pictureContext.putImageData(this.image, 0, 0, 0, top * cellHeight, pictureWidth, (bottom - top) * cellHeight);
    context.imageSmoothingEnabled = false;
    for (let row = top; row < bottom; row++) {
      if (endChanged[row] <= firstChanged[row]) continue;
      const x = firstChanged[row] * cellWidth;
      const y = row * cellHeight;
      const width = (endChanged[row] - firstChanged[row]) * cellWidth;
      context.drawImage(this.picture, x, y, width, cellHeight,
        this.left + x * scale, this.top + y * scale, width * scale, cellHeight * scale);
    }
  }
}
