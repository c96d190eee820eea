// The page's pure modules under node: the update decoder and the key encoder against what the
// server's own wire code makes (zorvane_wire_samples), the picture's fit over a table of rooms
// and device pixel ratios, and the cells drawn by cells.wasm and by its stand-in in script.
//   node page_modules_test.mjs WIRE_SAMPLES.json CELLS.wasm
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { Screen, cellCount, decodeUpdate, encodeCtrlBreak, encodeKeyDown, keyFlags } from '../../page/wire.js';
import { fitPicture, pictureHeight, pictureWidth, placeCanvas } from '../../page/fit.js';
import { scriptCells } from '../../page/cells_script.js';

const samples = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const bytes = (hex) => Uint8Array.from(hex.match(/../g) || [], (pair) => parseInt(pair, 16));
const hexOf = (array) => Array.from(array, (byte) => byte.toString(16).padStart(2, '0')).join('');

// A Screen on a drawer's cells, taking one-colour runs in as cells.js has it do.
function screenOn(drawer) {
  const cells = new Uint8Array(drawer.memory.buffer, drawer.cellsAt.value, cellCount * 2);
  const runGlyphs = new Uint8Array(drawer.memory.buffer, drawer.glyphsAt.value, cellCount);
  return new Screen(cells, (first, glyphs, attribute) => {
    runGlyphs.set(glyphs);
    drawer.takeOneColour(first, glyphs.length, attribute);
  });
}

test('every update of the start-up and six sequences leaves the server\'s own picture', async () => {
  assert.ok(samples.updates.length > 50, `only ${samples.updates.length} updates`);
  const { wasm, script } = await cellDrawers();
  for (const [name, screen] of [['script', new Screen()], ['cells.wasm', screenOn(wasm)], ['its stand-in', screenOn(script)]]) {
    takeEveryUpdate(name, screen);
  }
});

function takeEveryUpdate(name, screen) {
  samples.updates.forEach((update, number) => {
    const before = screen.cells.slice();
    const { records, whole } = decodeUpdate(bytes(update.bytes).buffer);
    assert.ok(whole, `update ${number} not read whole`);
    const changed = screen.take(records);
    assert.equal(hexOf(screen.cells), update.cells, `${name}: the picture after update ${number}`);
    assert.equal(screen.blinkHidden, update.blinkHidden, `the blink phase after update ${number}`);
    // The painter draws only the runs it is given: every cell that changed is in one.
    const drawn = new Uint8Array(cellCount);
    for (const run of changed.runs) drawn.fill(1, run.first, run.first + run.count);
    for (let index = 0; index < cellCount; index++) {
      const differs = before[index * 2] !== screen.cells[index * 2] || before[index * 2 + 1] !== screen.cells[index * 2 + 1];
      if (differs) assert.equal(drawn[index], 1, `cell ${index} changed in update ${number} and is not drawn`);
    }
    const tones = records.filter((entry) => entry.kind === 'tone').map((entry) => [entry.divisor, entry.periods]);
    assert.deepEqual(tones, update.tones, `the tones of update ${number}`);
    assert.equal(records.filter((entry) => entry.kind === 'withdraw').length, update.withdrawn);
    assert.equal(records.filter((entry) => entry.kind === 'silence').length, update.silenced);
    assert.equal(records.some((entry) => entry.kind === 'end'), update.ended);
  });
}

test('a blink phase change is told only when the phase changes', () => {
  const screen = new Screen();
  assert.equal(screen.take([{ kind: 'blink', hidden: false }]).blink, false);
  assert.equal(screen.take([{ kind: 'blink', hidden: true }]).blink, true);
  assert.equal(screen.take([{ kind: 'blink', hidden: true }]).blink, false);
  screen.take([{ kind: 'cells', first: 5, cells: Uint8Array.of(0x41, 0x8f) }]);
  screen.take([{ kind: 'cells', first: 6, cells: Uint8Array.of(0x42, 0x0f) }]);
  assert.deepEqual([screen.shownGlyph(5), screen.shownGlyph(6)], [0x20, 0x42]);
});

test('bytes the server\'s reader refuses are not read whole', () => {
  for (const faulty of samples.faulty) {
    assert.equal(decodeUpdate(bytes(faulty).buffer).whole, false, faulty);
  }
});

test('key-downs are the bytes the server\'s own encoder makes', () => {
  assert.ok(samples.keys.length > 0);
  for (const key of samples.keys) {
    assert.equal(hexOf(encodeKeyDown(key)), key.bytes, `${key.code} ${key.key}`);
  }
  assert.equal(hexOf(encodeCtrlBreak()), '02');
});

test('each modifier is the server\'s own flag', () => {
  for (const [name, bit] of Object.entries(samples.flagBits)) {
    assert.equal(keyFlags({ [name]: true }), bit, name);
  }
  assert.equal(keyFlags({ shift: true, ctrl: true, repeat: true }),
    samples.flagBits.shift | samples.flagBits.ctrl | samples.flagBits.repeat);
});

test('a key text longer than a key ends before a whole character', () => {
  const message = encodeKeyDown({ code: 'KeyA', key: '\u20ac'.repeat(12), flags: 0 });
  const keyLength = message[3 + 4];
  assert.ok(keyLength <= 32);
  assert.equal(new TextDecoder('utf-8', { fatal: true }).decode(message.subarray(8, 8 + keyLength)), '\u20ac'.repeat(10));
});

const rooms = [];
for (let width = 100; width <= 4000; width += 37) {
  for (let height = 60; height <= 2400; height += 41) rooms.push({ width, height });
}
const ratios = [1, 1.25, 1.5, 1.75, 2, 2.25, 2.5, 2.625, 3, 3.5, 4];

test('the picture is as large as fits in the room: whole scales where they fit, smoothed below', () => {
  for (const ratio of ratios) {
    for (const room of rooms) {
      const fit = fitPicture(room, ratio);
      const where = `${room.width}x${room.height} at ${ratio}`;
      const roomWidth = Math.floor(room.width * ratio + 1e-6);
      const roomHeight = Math.floor(room.height * ratio + 1e-6);
      assert.ok(fit.width <= roomWidth && fit.height <= roomHeight, `${where}: larger than the room`);
      if (fit.smooth) {
        assert.ok(roomWidth < pictureWidth || roomHeight < pictureHeight, `${where}: smoothed though scale 1 fits`);
        assert.ok(fit.width >= roomWidth - 1 || fit.height >= roomHeight - 1, `${where}: smaller than fits`);
        assert.ok(Math.abs(fit.width / fit.height - pictureWidth / pictureHeight) < 0.02, `${where}: out of shape`);
      } else {
        assert.equal(fit.width, pictureWidth * fit.scale, where);
        assert.equal(fit.height, pictureHeight * fit.scale, where);
        const larger = fit.scale + 1;
        assert.ok(pictureWidth * larger > roomWidth || pictureHeight * larger > roomHeight, `${where}: scale ${larger} fits`);
      }
      const place = placeCanvas(fit, { left: 0, top: 0, ...room }, ratio);
      const device = (css) => css * ratio;
      // Whole device and CSS px wherever the room has such a place for the picture.
      const whole = (value) => Math.abs(value - Math.round(value)) < 1e-6;
      const roomFor = (least, most) => {
        for (let length = least; length <= most; length++) if (whole(length / ratio)) return true;
        return false;
      };
      if (!fit.smooth && roomFor(fit.width, roomWidth) && roomFor(fit.height, roomHeight)) {
        for (const [name, length] of Object.entries({ width: place.width, height: place.height })) {
          assert.ok(whole(device(length)) && whole(length), `${where}: ${name} off whole device and CSS px`);
        }
        if (roomFor(0, roomWidth - device(place.width))) assert.ok(whole(place.left) && whole(device(place.left)), `${where}: left`);
        if (roomFor(0, roomHeight - device(place.height))) assert.ok(whole(place.top) && whole(device(place.top)), `${where}: top`);
      }
      assert.ok(place.left >= 0 && place.top >= 0, `${where}: off the room`);
      assert.ok(device(place.left + place.width) <= roomWidth + 1e-6 && device(place.top + place.height) <= roomHeight + 1e-6, `${where}: past the room`);
      const { store } = place;
      if (!fit.smooth) {
        assert.deepEqual([store.width, store.height], [Math.round(device(place.width)), Math.round(device(place.height))], `${where}: store not 1:1`);
        assert.ok(store.left + fit.width <= store.width && store.top + fit.height <= store.height, `${where}: picture past the store`);
      }
    }
  }
});

// Ratios at which a whole device pixel is no whole CSS px: the canvas's edges on the device
// pixels nearest the centre where both are whole (every 5th at 1.25, 7th at 1.75, 2nd at 2, 3rd
// at 3), the picture centred in a store a few device px larger where its own size is not one.
test('a sharp picture is placed on device pixels that are whole CSS px', () => {
  const cases = [
    { ratio: 1.25, room: { left: 0, top: 0, width: 1600, height: 875 }, want: { left: 224, top: 116, width: 1152, height: 640 }, store: { width: 1440, height: 800, left: 0, top: 0 } },
    { ratio: 1.75, room: { left: 0, top: 0, width: 1600, height: 875 }, want: { left: 180, top: 92, width: 1236, height: 688 }, store: { width: 2163, height: 1204, left: 1, top: 2 } },
    { ratio: 2, room: { left: 0, top: 0, width: 1600, height: 875 }, want: { left: 80, top: 37, width: 1440, height: 800 }, store: { width: 2880, height: 1600, left: 0, top: 0 } },
    { ratio: 3, room: { left: 0, top: 0, width: 390, height: 800 }, want: { left: 75, top: 333, width: 240, height: 134 }, store: { width: 720, height: 402, left: 0, top: 1 } },
  ];
  for (const { ratio, room, want, store } of cases) {
    const fit = fitPicture(room, ratio);
    const place = placeCanvas(fit, room, ratio);
    const inCss = { left: place.left, top: place.top, width: place.width, height: place.height };
    assert.deepEqual(inCss, want, `at ${ratio}`);
    assert.deepEqual(place.store, store, `at ${ratio}`);
  }
  const small = fitPicture({ width: 640, height: 318 }, 1);
  assert.deepEqual(small, { scale: 1, smooth: true, width: 572, height: 318 });
  assert.deepEqual(placeCanvas(small, { left: 0, top: 0, width: 640, height: 318 }, 1).store, { width: 720, height: 400, left: 0, top: 0 });
});

// The two ways of drawing cells, each with a font, colours and cells put in its memory as the
// painter puts them.
async function cellDrawers() {
  const { instance } = await WebAssembly.instantiate(readFileSync(process.argv[3]));
  return { wasm: instance.exports, script: scriptCells() };
}

function fill(drawer, { font, colours, cells }) {
  new Uint8Array(drawer.memory.buffer, drawer.fontAt.value, font.length).set(font);
  new Int32Array(drawer.memory.buffer, drawer.paletteAt.value, colours.length).set(colours);
  new Uint8Array(drawer.memory.buffer, drawer.cellsAt.value, cells.length).set(cells);
}

const pixelsOf = (drawer) => new Int32Array(drawer.memory.buffer, drawer.pixelsAt.value, pictureWidth * pictureHeight);
const colours = Int32Array.from({ length: 16 }, (_, colour) => 0xff000000 | (colour * 0x0b1d37));

// Font row bits 0x81 (the first and eighth columns lit) for glyph 0x41, a line-drawing 0xc4 and
// 0x20, and the pixels each shows in row 0: the ninth column repeats the eighth only for 0xc4;
// a blinking cell shows the space while blinking cells are hidden.
test('a cell is its glyph\'s bits in its colours, the ninth column and the hidden blink as the VGA shows them', async () => {
  const cells = Uint8Array.of(0x41, 0x1e, 0xc4, 0x1e, 0x41, 0x9e);
  const background = colours[1];
  const foreground = colours[14];
  const lit = [foreground, background, background, background, background, background, background, foreground];
  const cases = [
    { hiding: 0, rows: [[...lit, background], [...lit, foreground], [...lit, background]] },
    { hiding: 1, rows: [[...lit, background], [...lit, foreground], [...lit, background]] },
  ];
  for (const [name, drawer] of Object.entries(await cellDrawers())) {
    const font = new Uint8Array(4096);
    for (const glyph of [0x41, 0xc4, 0x20]) font[glyph * 16] = 0x81;
    fill(drawer, { font, colours, cells });
    for (const { hiding, rows } of cases) {
      drawer.drawCells(0, 3, hiding);
      const pixels = pixelsOf(drawer);
      rows.forEach((row, cell) => {
        assert.deepEqual(Array.from(pixels.subarray(cell * 9, cell * 9 + 9)), row, `${name}: cell ${cell}, hiding ${hiding}`);
        assert.deepEqual(Array.from(new Set(pixels.subarray(720 + cell * 9, 720 + cell * 9 + 9))), [background], `${name}: cell ${cell}'s second row`);
      });
    }
    // Hidden, the third cell (blinking, 0x9e) is the space's row, which the font lights here too.
    font[0x41 * 16] = 0xff;
    fill(drawer, { font, colours, cells });
    drawer.drawCells(2, 3, 1);
    assert.deepEqual(Array.from(pixelsOf(drawer).subarray(18, 27)), [...lit, background], `${name}: the hidden blink shows the space`);
    drawer.drawCells(2, 3, 0);
    assert.deepEqual(Array.from(new Set(pixelsOf(drawer).subarray(18, 26))), [foreground], `${name}: shown, the blink is its glyph`);
  }
});

// Every glyph in every attribute, blinking cells hidden and shown, in a font of every bit pattern:
// the same pixels both ways, and a stretch of cells drawn leaves every other pixel alone.
test('cells.wasm and its stand-in in script draw the same pixels', async () => {
  const font = Uint8Array.from({ length: 4096 }, (_, at) => (at * 97 + (at >> 8) * 31) & 0xff);
  const { wasm, script } = await cellDrawers();
  for (let first = 0; first < 65536; first += cellCount) {
    const cells = new Uint8Array(cellCount * 2);
    for (let cell = 0; cell < cellCount; cell++) {
      const pair = (first + cell) & 0xffff;
      cells[cell * 2] = pair & 0xff;
      cells[cell * 2 + 1] = pair >> 8;
    }
    for (const hiding of [0, 1]) {
      for (const drawer of [wasm, script]) {
        fill(drawer, { font, colours, cells });
        drawer.drawCells(0, cellCount, hiding);
      }
      assert.ok(pixelsOf(wasm).every((pixel, at) => pixel === pixelsOf(script)[at]), `pairs from ${first}, hiding ${hiding}`);
    }
  }
  for (const drawer of [wasm, script]) {
    pixelsOf(drawer).fill(0);
    drawer.drawCells(85, 87, 0);
    const touched = new Set();
    pixelsOf(drawer).forEach((pixel, at) => { if (pixel !== 0) touched.add(Math.floor((at % 720) / 9) + 80 * Math.floor(at / (720 * 16))); });
    assert.deepEqual([...touched].sort((a, b) => a - b), [85, 86]);
  }
});

// A row's text as UTF-16 units by the glyphs' table, both ways: every glyph code in every column,
// trailing spaces left out (a row of spaces is no units), and a row past the last none.
test('cells.wasm and its stand-in make a row\'s text units alike', async () => {
  const units = Uint16Array.from({ length: 256 }, (_, glyph) => (glyph === 0x20 ? 0x20 : 0x2400 + glyph));
  units[0xdb] = 0x20;  // a glyph shown as a space counts as one
  for (const [name, drawer] of Object.entries(await cellDrawers())) {
    new Uint16Array(drawer.memory.buffer, drawer.unitTableAt.value, 256).set(units);
    const cells = new Uint8Array(drawer.memory.buffer, drawer.cellsAt.value, cellCount * 2);
    cells.fill(0x20);
    for (let index = 0; index < 80 * 4; index++) cells[index * 2] = index & 0xff;
    for (let column = 0; column < 80; column++) cells[(80 * 4 + column) * 2] = column < 70 ? 0x41 : 0xdb;
    const textOf = (row) => Array.from(new Uint16Array(drawer.memory.buffer, drawer.unitsAt.value, drawer.rowUnits(row)));
    for (let row = 0; row < 4; row++) {
      const want = Array.from({ length: 80 }, (_, column) => units[(row * 80 + column) & 0xff]);
      while (want.length > 0 && want[want.length - 1] === 0x20) want.pop();
      assert.deepEqual(textOf(row), want, `${name}: row ${row}`);
    }
    assert.equal(drawer.rowUnits(4), 70, `${name}: trailing spaces`);
    assert.equal(drawer.rowUnits(24), 0, `${name}: a row of spaces`);
    assert.equal(drawer.rowUnits(25), 0, `${name}: past the last row`);
  }
});

// A one-colour run into the cells, both ways; one past the last cell changes none.
test('cells.wasm and its stand-in take a one-colour run alike, and none past the last cell', async () => {
  for (const [name, drawer] of Object.entries(await cellDrawers())) {
    const cells = new Uint8Array(drawer.memory.buffer, drawer.cellsAt.value, cellCount * 2);
    cells.fill(0);
    new Uint8Array(drawer.memory.buffer, drawer.glyphsAt.value, 3).set([0x41, 0xff, 0x00]);
    drawer.takeOneColour(1998, 2, 0x9f);
    drawer.takeOneColour(0, 3, 0x1e);
    drawer.takeOneColour(1999, 2, 0x70);
    assert.deepEqual(Array.from(cells.subarray(0, 8)), [0x41, 0x1e, 0xff, 0x1e, 0x00, 0x1e, 0, 0], name);
    assert.deepEqual(Array.from(cells.subarray(3996)), [0x41, 0x9f, 0xff, 0x9f], name);
  }
});
