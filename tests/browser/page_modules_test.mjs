// The page's pure modules under node: the update decoder and the key encoder against what the
// server's own wire code makes (zorvane_wire_samples), and the picture's fit over a table of
// rooms and device pixel ratios.
//   node page_modules_test.mjs WIRE_SAMPLES.json
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { Screen, cellCount, decodeUpdate, encodeCtrlBreak, encodeKeyDown, keyFlags } from '../../page/wire.js';
import { backingStore, cssSize, fitPicture, pictureHeight, pictureWidth } from '../../page/fit.js';

const samples = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const bytes = (hex) => Uint8Array.from(hex.match(/../g) || [], (pair) => parseInt(pair, 16));
const hexOf = (array) => Array.from(array, (byte) => byte.toString(16).padStart(2, '0')).join('');

test('every update of the start-up and six sequences leaves the server\'s own picture', () => {
  assert.ok(samples.updates.length > 50, `only ${samples.updates.length} updates`);
  const screen = new Screen();
  samples.updates.forEach((update, number) => {
    const before = screen.cells.slice();
    const { records, whole } = decodeUpdate(bytes(update.bytes).buffer);
    assert.ok(whole, `update ${number} not read whole`);
    const changed = screen.take(records);
    assert.equal(hexOf(screen.cells), update.cells, `the picture after update ${number}`);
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
});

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
      const css = cssSize(fit, ratio);
      assert.ok(css.width * ratio >= fit.width && css.width * ratio < fit.width + 1, `${where}: CSS width`);
      assert.ok(css.height * ratio >= fit.height && css.height * ratio < fit.height + 1, `${where}: CSS height`);
    }
  }
});

test('a sharp picture maps 1:1 onto the device pixels given, centred on whole pixels', () => {
  const fit = fitPicture({ width: 1600, height: 875 }, 1.25);
  assert.deepEqual(fit, { scale: 2, smooth: false, width: 1440, height: 800 });
  assert.deepEqual(backingStore(fit, { width: 1441, height: 800 }), { width: 1441, height: 800, left: 0, top: 0 });
  assert.deepEqual(backingStore(fit, { width: 1443, height: 803 }), { width: 1443, height: 803, left: 1, top: 1 });
  assert.deepEqual(backingStore(fit, null), { width: 1440, height: 800, left: 0, top: 0 });
  assert.equal(backingStore(fit, { width: 1439, height: 800 }), null);
  const small = fitPicture({ width: 640, height: 318 }, 1);
  assert.deepEqual(small, { scale: 1, smooth: true, width: 572, height: 318 });
  assert.deepEqual(backingStore(small, { width: 572, height: 318 }), { width: 720, height: 400, left: 0, top: 0 });
});
