// Paints the session's screen into the canvas: each changed cell is one drawImage of its glyph in
// its colours, rendered from the VGA font once per scale the first time it is needed.
import { glyphRows, palette } from './vga-font.js';
import { cellCount, columns } from './wire.js';
import { cellHeight, cellWidth } from './fit.js';

// Slots of one atlas canvas; the atlas starts again when it has this many canvases, so that a
// program that shows every glyph in every colour cannot make it grow without end.
const slotsAcross = 16;
const slotsPerCanvas = slotsAcross * slotsAcross;
const mostCanvases = 16;

// Colours as the canvas's 32-bit pixels (little-endian RGBA).
const pixelOf = palette.map(([red, green, blue]) => ((0xff << 24) | (blue << 16) | (green << 8) | red) >>> 0);

function glyphPixels(glyph, attribute, scale) {
  const width = cellWidth * scale;
  const pixels = new Uint32Array(width * cellHeight * scale);
  const foreground = pixelOf[attribute & 0x0f];
  const background = pixelOf[(attribute >> 4) & 0x07];
  const ninthRepeatsEighth = glyph >= 192 && glyph <= 223;
  for (let y = 0; y < cellHeight; y++) {
    const bits = glyphRows[glyph * cellHeight + y];
    for (let x = 0; x < cellWidth; x++) {
      const on = x < 8 ? (bits >> (7 - x)) & 1 : ninthRepeatsEighth ? bits & 1 : 0;
      const colour = on ? foreground : background;
      for (let dy = 0; dy < scale; dy++) {
        const start = (y * scale + dy) * width + x * scale;
        pixels.fill(colour, start, start + scale);
      }
    }
  }
  return pixels;
}

// The glyphs in their colours (blink left out) at one scale, each in a slot of its own.
class GlyphAtlas {
  constructor(scale) {
    this.scale = scale;
    this.width = cellWidth * scale;
    this.height = cellHeight * scale;
    this.slotOf = new Map();
    this.canvases = [];
  }

  // The canvas and place of a glyph in its colours, rendered now if it is not yet.
  slot(glyph, attribute) {
    const key = (glyph << 7) | (attribute & 0x7f);
    let slot = this.slotOf.get(key);
    if (slot === undefined) slot = this.render(key, glyph, attribute);
    return slot;
  }

  render(key, glyph, attribute) {
    if (this.slotOf.size === mostCanvases * slotsPerCanvas) {
      this.slotOf.clear();
      this.canvases = [];
    }
    const number = this.slotOf.size;
    if (number % slotsPerCanvas === 0) {
      const canvas = document.createElement('canvas');
      canvas.width = this.width * slotsAcross;
      canvas.height = this.height * slotsAcross;
      this.canvases.push(canvas.getContext('2d', { alpha: false }));
    }
    const inCanvas = number % slotsPerCanvas;
    const slot = {
      canvas: this.canvases[this.canvases.length - 1].canvas,
      x: (inCanvas % slotsAcross) * this.width,
      y: Math.floor(inCanvas / slotsAcross) * this.height,
    };
    const image = new ImageData(new Uint8ClampedArray(glyphPixels(glyph, attribute, this.scale).buffer), this.width, this.height);
    this.canvases[this.canvases.length - 1].putImageData(image, slot.x, slot.y);
    this.slotOf.set(key, slot);
    return slot;
  }
}

export class Painter {
  constructor(canvas, screen) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d', { alpha: false });
    this.screen = screen;
    this.atlas = new GlyphAtlas(1);
    this.left = 0;
    this.top = 0;
  }

  // A new backing store (`store` as fit.js gives it) at a scale: everything drawn again.
  resize(store, scale) {
    this.canvas.width = store.width;
    this.canvas.height = store.height;
    this.left = store.left;
    this.top = store.top;
    if (this.atlas.scale !== scale) this.atlas = new GlyphAtlas(scale);
    this.context.imageSmoothingEnabled = false;
    this.context.fillStyle = '#000';
    this.context.fillRect(0, 0, store.width, store.height);
    this.drawRun(0, cellCount);
  }

  drawCell(index) {
    const { atlas } = this;
    const slot = atlas.slot(this.screen.shownGlyph(index), this.screen.cells[index * 2 + 1]);
    const x = this.left + (index % columns) * atlas.width;
    const y = this.top + Math.floor(index / columns) * atlas.height;
    this.context.drawImage(slot.canvas, slot.x, slot.y, atlas.width, atlas.height, x, y, atlas.width, atlas.height);
  }

  drawRun(first, count) {
    for (let index = first; index < first + count; index++) this.drawCell(index);
  }

  // What Screen.take says changed: its runs, and on a change of blink phase the blinking cells.
  draw(changed) {
    for (const run of changed.runs) this.drawRun(run.first, run.count);
    if (!changed.blink) return;
    const { cells } = this.screen;
    for (let index = 0; index < cellCount; index++) {
      if ((cells[index * 2 + 1] & 0x80) !== 0) this.drawCell(index);
    }
  }
}
