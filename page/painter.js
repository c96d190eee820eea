//# allFunctionsCalledOnLoad
// Paints the session's screen into the canvas: the changed cells drawn from the VGA font into
// the picture at one pixel a font pixel (by cells.wasm), and in each row the stretch of them
// scaled, without smoothing, onto the canvas in one drawImage (one for rows alike).
import { cellCount, columns, rows } from './wire.js';
import { cellHeight, cellWidth, pictureHeight, pictureWidth } from './fit.js';
import { drawCells, memory, pixelsAt } from './cells.js';

// `screen` is a Screen made on cells.js's `screenCells`.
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
    this.image = new ImageData(
      new Uint8ClampedArray(memory.buffer, pixelsAt.value, pictureWidth * pictureHeight * 4), pictureWidth, pictureHeight);
    this.scale = 1;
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

  // What Screen.take says changed: its runs, and on a change of blink phase the blinking cells;
  // then in each row the stretch from its first to its last changed cell onto the screen.
  draw(changed) {
    const { firstChanged, endChanged } = this;
    const hiding = this.screen.blinkHidden ? 1 : 0;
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
      drawCells(run.first, end, hiding);
      for (let row = Math.floor(run.first / columns); row * columns < end; row++) {
        mark(Math.max(run.first, row * columns));
        mark(Math.min(end, (row + 1) * columns) - 1);
      }
    }
    if (changed.blink) {
      const { cells } = this.screen;
      for (let index = 0; index < cellCount; index++) {
        if ((cells[index * 2 + 1] & 0x80) === 0) continue;
        drawCells(index, index + 1, hiding);
        mark(index);
      }
    }
    this.show();
  }

  // The changed rows put on the picture's canvas in one go (each put costs the browser a copy of
  // its own), and from there each row's stretch scaled onto the screen's; rows one under another
  // with the same stretch (a whole screen's, say) in one drawImage.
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
      let last = row;
      while (last + 1 < bottom && firstChanged[last + 1] === firstChanged[row] && endChanged[last + 1] === endChanged[row]) last++;
      const x = firstChanged[row] * cellWidth;
      const y = row * cellHeight;
      const width = (endChanged[row] - firstChanged[row]) * cellWidth;
      const height = (last + 1 - row) * cellHeight;
      context.drawImage(this.picture, x, y, width, height,
        this.left + x * scale, this.top + y * scale, width * scale, height * scale);
      row = last;
    }
  }
}
