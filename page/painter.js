// Paints the session's screen into the canvas: each changed cell is one drawImage of its glyph in
// its colours, rendered from the VGA font into an atlas the first time it is needed.
import { glyphRows, palette } from './vga-font.js';
import { cellCount, columns } from './wire.js';
import { cellHeight, cellWidth } from './fit.js';

// The atlas's slots, each a glyph in its colours at one device pixel a font pixel; drawn scaled,
// with no smoothing, to the canvas. Started again before a drawing that might not find room in it.
const slotsAcross = 64;
const slotRows = 64;
const slotCount = slotsAcross * slotRows;

// Colours as the canvas's 32-bit pixels (little-endian RGBA).
const pixelOf = palette.map(([red, green, blue]) => ((0xff << 24) | (blue << 16) | (green << 8) | red) >>> 0);

// The glyphs in their colours (blink left out), rendered into a copy of the atlas's pixels as they
// are first needed and put on the atlas's canvas in one go before they are drawn.
class GlyphAtlas {
  constructor() {
    this.canvas = document.createElement('canvas');
    this.canvas.width = slotsAcross * cellWidth;
    this.canvas.height = slotRows * cellHeight;
    this.context = this.canvas.getContext('2d', { alpha: false });
    this.image = new ImageData(this.canvas.width, this.canvas.height);
    this.pixels = new Uint32Array(this.image.data.buffer);
    this.slotOf = new Map();
    this.firstNew = slotCount;
    this.endNew = 0;
  }

  // Room for the slots of a whole screen.
  makeRoom() {
    if (this.slotOf.size + cellCount > slotCount) this.slotOf.clear();
  }

  // The slot's number, rendered now if the glyph in its colours has none.
  slot(glyph, attribute) {
    const key = (glyph << 7) | (attribute & 0x7f);
    let slot = this.slotOf.get(key);
    if (slot === undefined) {
      slot = this.slotOf.size;
      this.render(slot, glyph, attribute);
      this.slotOf.set(key, slot);
      this.firstNew = Math.min(this.firstNew, slot);
      this.endNew = Math.max(this.endNew, slot + 1);
    }
    return slot;
  }

  render(slot, glyph, attribute) {
    const foreground = pixelOf[attribute & 0x0f];
    const background = pixelOf[(attribute >> 4) & 0x07];
    const ninthRepeatsEighth = glyph >= 192 && glyph <= 223;
    const stride = this.canvas.width;
    let at = Math.floor(slot / slotsAcross) * cellHeight * stride + (slot % slotsAcross) * cellWidth;
    for (let y = 0; y < cellHeight; y++, at += stride) {
      const bits = glyphRows[glyph * cellHeight + y];
      for (let x = 0; x < 8; x++) this.pixels[at + x] = (bits >> (7 - x)) & 1 ? foreground : background;
      this.pixels[at + 8] = ninthRepeatsEighth && (bits & 1) ? foreground : background;
    }
  }

  // The rows of slots rendered since the last time onto the canvas.
  putNew() {
    if (this.endNew === 0) return;
    const top = Math.floor(this.firstNew / slotsAcross) * cellHeight;
    const bottom = (Math.floor((this.endNew - 1) / slotsAcross) + 1) * cellHeight;
    this.context.putImageData(this.image, 0, 0, 0, top, this.canvas.width, bottom - top);
    this.firstNew = slotCount;
    this.endNew = 0;
  }
}

export class Painter {
  constructor(canvas, screen) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d', { alpha: false });
    this.screen = screen;
    this.atlas = new GlyphAtlas();
    this.scale = 1;
    this.left = 0;
    this.top = 0;
    this.toDraw = new Int32Array(cellCount * 2);  // cell, slot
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

  // What Screen.take says changed: its runs, and on a change of blink phase the blinking cells.
  draw(changed) {
    const { atlas, screen } = this;
    atlas.makeRoom();
    let count = 0;
    const add = (index) => {
      this.toDraw[count++] = index;
      this.toDraw[count++] = atlas.slot(screen.shownGlyph(index), screen.cells[index * 2 + 1]);
    };
    for (const run of changed.runs) {
      for (let index = run.first; index < run.first + run.count; index++) add(index);
    }
    if (changed.blink) {
      for (let index = 0; index < cellCount; index++) {
        if ((screen.cells[index * 2 + 1] & 0x80) !== 0) add(index);
      }
    }
    if (count === 0) return;
    atlas.putNew();
    this.drawCells(count);
  }

  drawCells(count) {
    const { context, scale } = this;
    const width = cellWidth * scale;
    const height = cellHeight * scale;
    context.imageSmoothingEnabled = false;
    for (let at = 0; at < count; at += 2) {
      const index = this.toDraw[at];
      const slot = this.toDraw[at + 1];
      const x = this.left + (index % columns) * width;
      const y = this.top + Math.floor(index / columns) * height;
      context.drawImage(this.atlas.canvas, (slot % slotsAcross) * cellWidth, Math.floor(slot / slotsAcross) * cellHeight,
        cellWidth, cellHeight, x, y, width, height);
    }
  }
}
