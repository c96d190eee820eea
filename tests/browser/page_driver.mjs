// Drives the console's page in Debian's Chromium for the C++ browser tests: one command a line
// on standard input, one JSON answer a line on standard output.
//   node page_driver.mjs URL [--device-scale N] [--viewport WIDTHxHEIGHT] [--touch] [--sound-needs-gesture] [--host-rules RULES]
//                        [--no-webassembly] [--measures-only]
// Commands: down KEY | up KEY | press KEY | press-at CODE KEY | press-drawn KEY COUNT [GAP] | pixels | tones | status | latencies
//           | frame-latencies | update-costs | text-costs | forget-measures | picture | click SELECTOR
//           | tap SELECTOR | insert TEXT | compose TEXT | placeless KEY | focused | screen-text | screen-text-live
//           | copy-text | hold | copy-text-with-held | audio | sent-keys
//           | screenshot FILE | reload | goto URL | close | quit
//           | screen WIDTHxHEIGHT RATIO [mobile]: the page again, in a new context of that screen
//           | ratio RATIO: the screen's ratio changed under the page
//           | box: the canvas's place and the screen's | on-screen: the canvas's store on the screen
// --touch: a phone's touch screen (mobile emulation); --sound-needs-gesture: the browser's own
// autoplay policy, which starts a page's sound only from a user's gesture.
// --host-rules is Chromium's --host-resolver-rules ("MAP console.example 127.0.0.1");
// --no-webassembly a browser without WebAssembly; --measures-only the page with none of the
// recording below but its measures (of the figures), each of which costs its handlers time.
import { chromium } from 'playwright-core';
import { createInterface } from 'node:readline';

const [url, ...options] = process.argv.slice(2);
const option = (name, fallback) => {
  const at = options.indexOf(name);
  return at >= 0 ? options[at + 1] : fallback;
};
const deviceScaleFactor = Number(option('--device-scale', '1'));
const [width, height] = option('--viewport', '800x500').split('x').map(Number);
const touch = options.includes('--touch');
const soundNeedsGesture = options.includes('--sound-needs-gesture');
const hostRules = option('--host-rules', '');
const noWebAssembly = options.includes('--no-webassembly');
const measuresOnly = options.includes('--measures-only');

// The page's tones as Web Audio is asked for them, and the time from each key-down to the frame
// drawn after it; recorded in the page before its own script runs.
const recorder = ({ measuresOnly: onlyMeasured }) => {
  window.zorvaneTones = [];
  window.zorvaneLatencies = [];
  window.zorvaneSentKeys = [];
  window.zorvaneDrawings = 0;
  window.zorvaneAudio = [];
  function recordTonesKeysAndDrawings() {
    // The page's audio contexts, and the tones it starts in them.
    const PageAudioContext = window.AudioContext;
    window.AudioContext = class RecordedAudioContext extends PageAudioContext {
      constructor(...settings) {
        super(...settings);
        window.zorvaneAudio.push(this);
      }

      createOscillator() {
        const oscillator = super.createOscillator();
        const tone = { frequency: 0, start: null, stop: null };
        const start = oscillator.start.bind(oscillator);
        const stop = oscillator.stop.bind(oscillator);
        oscillator.start = (when = 0) => {
          tone.frequency = oscillator.frequency.value;
          tone.start = when;
          window.zorvaneTones.push(tone);
          start(when);
        };
        oscillator.stop = (when = 0) => {
          tone.stop = when;
          stop(when);
        };
        return oscillator;
      }
    };
    // The key-downs the page sends, as code and key.
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function recordedSend(data) {
      const bytes = new Uint8Array(data);
      if (bytes[0] === 1) {
        const decoder = new TextDecoder();
        const code = decoder.decode(bytes.subarray(3, 3 + bytes[2]));
        const key = decoder.decode(bytes.subarray(4 + bytes[2]));
        window.zorvaneSentKeys.push(`${code} ${key}`);
      } else {
        window.zorvaneSentKeys.push(`message ${bytes[0]}`);
      }
      return send.call(this, data);
    };
    // Each drawing on the screen's canvas counted, so that a screenshot taken while none came is
    // known to show one picture.
    for (const name of ['drawImage', 'fillRect', 'putImageData']) {
      const draw = CanvasRenderingContext2D.prototype[name];
      CanvasRenderingContext2D.prototype[name] = function countedDrawing(...parts) {
        if (this.canvas.id === 'screen') window.zorvaneDrawings++;
        return draw.apply(this, parts);
      };
    }
  }
  if (!onlyMeasured) recordTonesKeysAndDrawings();
  // The main thread's time in the page's handler of each update, the picture drawn in it.
  window.zorvaneUpdateCosts = [];
  const addEventListener = WebSocket.prototype.addEventListener;
  WebSocket.prototype.addEventListener = function timedListener(type, listener, options) {
    if (type !== 'message') return addEventListener.call(this, type, listener, options);
    const timed = (event) => {
      const start = performance.now();
      listener(event);
      window.zorvaneUpdateCosts.push(performance.now() - start);
    };
    // While the driver holds the updates (for a screenshot of one picture), they wait in order.
    return addEventListener.call(this, type, (event) => {
      if (window.zorvaneHeldUpdates) window.zorvaneHeldUpdates.push(() => timed(event));
      else timed(event);
    }, options);
  };
  // The main thread's time in the page's tasks that come after a frame (the screen's text
  // written for screen readers), each a task of its own.
  window.zorvaneTextCosts = [];
  const addPortListener = MessagePort.prototype.addEventListener;
  MessagePort.prototype.addEventListener = function timedPortListener(type, listener, options) {
    if (type !== 'message') return addPortListener.call(this, type, listener, options);
    return addPortListener.call(this, type, (event) => {
      const start = performance.now();
      listener(event);
      window.zorvaneTextCosts.push(performance.now() - start);
    }, options);
  };
  // From each key-down to its picture drawn, and to the frame after it (its requestAnimationFrame).
  window.zorvaneFrameLatencies = [];
  let keyDownAt = null;
  // A key that changes nothing is followed by the next key's frame: the latest key-down counts.
  window.addEventListener('keydown', () => {
    keyDownAt = performance.now();
  }, { capture: true });
  window.addEventListener('zorvane-drawn', () => {
    if (keyDownAt !== null) {
      const downAt = keyDownAt;
      window.zorvaneLatencies.push(performance.now() - downAt);
      requestAnimationFrame(() => window.zorvaneFrameLatencies.push(performance.now() - downAt));
      keyDownAt = null;
    }
  });
};

const browser = await chromium.launch({
  executablePath: process.env.ZORVANE_CHROMIUM || '/usr/bin/chromium',
  args: [
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--disable-quic',
    ...(soundNeedsGesture ? [] : ['--autoplay-policy=no-user-gesture-required']),
    ...(hostRules ? [`--host-resolver-rules=${hostRules}`] : []),
  ],
});
let context = null;
let page = null;
let problems = [];
let ratioSession = null;
async function openPage(viewport, ratio, mobile) {
  if (context) await context.close();
  ratioSession = null;
  context = await browser.newContext({ viewport, deviceScaleFactor: ratio, isMobile: mobile, hasTouch: mobile });
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await context.addInitScript(recorder, { measuresOnly });
  // A browser without WebAssembly: the page finds none before its own script runs.
  if (noWebAssembly) await context.addInitScript(() => { delete globalThis.WebAssembly; });
  page = await context.newPage();
  problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
  await page.goto(url);
}
await openPage({ width, height }, deviceScaleFactor, touch);

// Where the canvas's store is on the screen: a screenshot (in device pixels) of the canvas's
// place and a device pixel around it, taken while the updates are held and nothing is drawn,
// searched for the store pixel for pixel. Compared in the page, which decodes the screenshot itself.
const storeOnScreen = async () => {
  for (let attempt = 0; attempt < 20; attempt++) {
    const before = await page.evaluate(async () => {
      window.zorvaneHeldUpdates = window.zorvaneHeldUpdates || [];
      // The last picture drawn before the hold is on the screen by the second frame after it.
      for (let frame = 0; frame < 2; frame++) await new Promise((resolve) => requestAnimationFrame(resolve));
      const box = document.getElementById('screen').getBoundingClientRect();
      return { drawings: window.zorvaneDrawings, left: box.left, top: box.top, width: box.width, height: box.height, ratio: window.devicePixelRatio };
    });
    const margin = 2 / before.ratio;
    const clip = { x: Math.max(0, before.left - margin), y: Math.max(0, before.top - margin), width: before.width + 2 * margin, height: before.height + 2 * margin };
    const shot = (await page.screenshot({ clip })).toString('base64');
    const found = await page.evaluate(async ({ png, drawings, clip: shotAt }) => {
      if (window.zorvaneDrawings !== drawings) return null;
      const canvas = document.getElementById('screen');
      const store = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      const bytes = Uint8Array.from(atob(png), (character) => character.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const screen = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
      screen.drawImage(bitmap, 0, 0);
      const shown = new Uint32Array(screen.getImageData(0, 0, bitmap.width, bitmap.height).data.buffer);
      const stored = new Uint32Array(store.data.buffer);
      const ratio = window.devicePixelRatio;
      const shotLeft = Math.round(shotAt.x * ratio);
      const shotTop = Math.round(shotAt.y * ratio);
      const at = (left, top) => {
        const x0 = left - shotLeft;
        const y0 = top - shotTop;
        if (x0 < 0 || y0 < 0 || x0 + store.width > bitmap.width || y0 + store.height > bitmap.height) return false;
        for (let y = 0; y < store.height; y++) {
          for (let x = 0; x < store.width; x++) {
            if (shown[(y0 + y) * bitmap.width + x0 + x] !== stored[y * store.width + x]) return false;
          }
        }
        return true;
      };
      const box = canvas.getBoundingClientRect();
      // The canvas's own place first: its black edges on the black page match a pixel off too.
      const nearest = (length) => [0, -1, 1].map((away) => Math.round(length * ratio) + away);
      for (const top of nearest(box.top)) {
        for (const left of nearest(box.left)) {
          if (at(left, top)) return { found: true, left, top };
        }
      }
      return { found: false, shot: [bitmap.width, bitmap.height], store: [store.width, store.height] };
    }, { png: shot, drawings: before.drawings, clip });
    await page.evaluate(() => {
      const held = window.zorvaneHeldUpdates;
      window.zorvaneHeldUpdates = null;
      for (const update of held) update();
    });
    if (found) return found;
  }
  return { found: false, still: false };
};

const cdp = async (method, parameters) => {
  const client = await page.context().newCDPSession(page);
  const answer = await client.send(method, parameters);
  await client.detach();
  return answer;
};
const accessibilityTree = async () => (await cdp('Accessibility.getFullAXTree')).nodes;
const isScreenText = (node) => node.role?.value === 'region' && node.name?.value === "The screen's text";

// What the page's Copy text puts on the clipboard, emptied before `copy` clicks it; the page's
// copy finishes after the click.
const copiedText = async (copy) => {
  await page.evaluate(() => navigator.clipboard.writeText(''));
  await copy();
  for (let look = 0; look < 100; look++) {
    const text = await page.evaluate(() => navigator.clipboard.readText());
    if (text !== '') return text;
    await page.waitForTimeout(20);
  }
  return '';
};

const commands = {
  down: (key) => page.keyboard.down(key),
  up: (key) => page.keyboard.up(key),
  press: (key) => page.keyboard.press(key),
  // A key-down and up as a keyboard layout that Playwright does not know makes them: the place
  // (KeyboardEvent.code) and the layout's character (KeyboardEvent.key), through Chromium's own
  // input pipeline.
  'press-at': async (argument) => {
    const [code, key] = argument.split(' ');
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', code, key, text: key, unmodifiedText: key });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', code, key });
    await cdp.detach();
  },
  // A key-down and up, then until its frame is drawn (or half a second), COUNT times, GAP ms
  // apart.
  'press-drawn': async (argument) => {
    const [key, count, gap = '0'] = argument.split(' ');
    for (let pressed = 0; pressed < Number(count); pressed++) {
      const drawn = page.evaluate(() => new Promise((resolve) => {
        const timer = setTimeout(resolve, 500);
        window.addEventListener('zorvane-drawn', () => { clearTimeout(timer); resolve(); }, { once: true });
      }));
      await page.keyboard.press(key);
      await drawn;
      await page.waitForTimeout(Number(gap));
    }
  },
  click: (selector) => page.click(selector),
  tap: (selector) => page.tap(selector),
  // Text as an on-screen keyboard or an input method commits it, with no key-downs.
  insert: (text) => page.keyboard.insertText(text),
  focused: () => page.evaluate(() => document.activeElement?.id ?? ''),
  // The text of the screen's rows as Chromium's accessibility tree offers it to a screen reader.
  'screen-text': async () => {
    const nodes = await accessibilityTree();
    const byId = new Map(nodes.map((node) => [node.nodeId, node]));
    const region = nodes.find(isScreenText);
    const texts = [];
    const visit = (node) => {
      if (node.role?.value === 'StaticText') texts.push(node.name?.value ?? '');
      for (const child of node.childIds ?? []) if (byId.has(child)) visit(byId.get(child));
    };
    if (region) visit(region);
    return texts;
  },
  // How a screen reader is to announce the region's changes ("polite"), or "" if it is not live.
  'screen-text-live': async () => {
    const region = (await accessibilityTree()).find(isScreenText);
    return region?.properties?.find((property) => property.name === 'live')?.value?.value ?? '';
  },
  // An input method's text being composed, as it stands; insert commits it.
  compose: (text) => cdp('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length }),
  // A named key's down and up as an on-screen keyboard may send it, with no KeyboardEvent.code.
  placeless: async (key) => {
    const keyCodes = { Backspace: 8, Enter: 13 };
    const event = { key, code: '', windowsVirtualKeyCode: keyCodes[key] ?? 0 };
    await cdp('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...event });
    await cdp('Input.dispatchKeyEvent', { type: 'keyUp', ...event });
  },
  'copy-text': () => copiedText(() => page.click('#copy')),
  // The updates that come from now on wait, undrawn, until copy-text-with-held takes them.
  hold: () => page.evaluate(() => { window.zorvaneHeldUpdates = window.zorvaneHeldUpdates || []; }),
  // The held updates drawn and "Copy text" clicked in one task, before any frame comes between;
  // the updates after them held again.
  'copy-text-with-held': () => copiedText(() => page.evaluate(() => {
    const held = window.zorvaneHeldUpdates || [];
    window.zorvaneHeldUpdates = null;
    for (const update of held) update();
    document.getElementById('copy').click();
    window.zorvaneHeldUpdates = [];
  })),
  audio: () => page.evaluate(() => window.zorvaneAudio.map((audio) => audio.state).join(' ')),
  'sent-keys': () => page.evaluate(() => window.zorvaneSentKeys),
  screen: (argument) => {
    const [size, ratio, mobile] = argument.split(' ');
    const [screenWidth, screenHeight] = size.split('x').map(Number);
    return openPage({ width: screenWidth, height: screenHeight }, Number(ratio), mobile === 'mobile');
  },
  // The screen's ratio of device to CSS px changed under the page, as when a window moves to
  // another monitor or the browser zooms. (Playwright's screenshots are at the ratio the page was
  // opened with.)
  ratio: async (argument) => {
    const session = await context.newCDPSession(page);
    const { width: screenWidth, height: screenHeight } = page.viewportSize();
    await session.send('Emulation.setDeviceMetricsOverride', {
      width: screenWidth, height: screenHeight, deviceScaleFactor: Number(argument), mobile: false,
    });
    // Kept: the override lasts as long as the session that made it.
    ratioSession = session;
    await page.waitForFunction((ratio) => window.devicePixelRatio === ratio, Number(argument));
  },
  box: () => page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const { left, top, width: boxWidth, height: boxHeight } = canvas.getBoundingClientRect();
    return {
      left, top, boxWidth, boxHeight, ratio: window.devicePixelRatio, storeWidth: canvas.width,
      innerWidth: window.innerWidth, innerHeight: window.innerHeight,
    };
  }),
  'on-screen': storeOnScreen,
  reload: () => page.reload(),
  // Another address in the same page: the answer's status and the text the page shows.
  goto: async (address) => {
    const response = await page.goto(address);
    return { status: response ? response.status() : 0, text: await page.innerText('body') };
  },
  screenshot: (file) => page.locator('canvas').screenshot({ path: file }).then(() => null),
  close: () => page.close(),
  tones: () => page.evaluate(() => window.zorvaneTones),
  latencies: () => page.evaluate(() => window.zorvaneLatencies),
  'frame-latencies': () => page.evaluate(() => window.zorvaneFrameLatencies),
  'update-costs': () => page.evaluate(() => window.zorvaneUpdateCosts),
  'text-costs': () => page.evaluate(() => window.zorvaneTextCosts),
  // The measures so far dropped, so that the next ones are of what comes after.
  'forget-measures': () => page.evaluate(() => {
    for (const measures of [window.zorvaneLatencies, window.zorvaneFrameLatencies, window.zorvaneUpdateCosts, window.zorvaneTextCosts]) {
      measures.length = 0;
    }
  }),
  status: () => page.evaluate(() => ({
    text: document.getElementById('status').textContent,
    again: !document.getElementById('again').hidden,
    problems: [],
  })).then((status) => ({ ...status, problems })),
  // The store's picture at one pixel a font pixel, where every device pixel of each font pixel's
  // square is the same (checked here, so that only the small picture crosses over); the store's
  // scale; null where the squares are not whole.
  picture: () => page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const store = new Uint32Array(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data.buffer);
    const scale = Math.min(Math.floor(canvas.width / 720), Math.floor(canvas.height / 400));
    if (scale < 1) return null;
    const left = (canvas.width - 720 * scale) >> 1;
    const top = (canvas.height - 400 * scale) >> 1;
    const picture = new Uint32Array(720 * 400);
    for (let y = 0; y < 400 * scale; y++) {
      const row = (top + y) * canvas.width + left;
      for (let x = 0; x < 720 * scale; x++) {
        const at = Math.floor(y / scale) * 720 + Math.floor(x / scale);
        if (y % scale === 0 && x % scale === 0) picture[at] = store[row + x];
        else if (store[row + x] !== picture[at]) return null;
      }
    }
    const bytes = new Uint8Array(picture.buffer);
    let text = '';
    for (let at = 0; at < bytes.length; at += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
    }
    return { scale, width: 720, height: 400, rgba: btoa(text) };
  }),
  pixels: () => page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let at = 0; at < data.length; at += 0x8000) {
      text += String.fromCharCode.apply(null, data.subarray(at, at + 0x8000));
    }
    return { width: canvas.width, height: canvas.height, rgba: btoa(text) };
  }),
};

const lines = createInterface({ input: process.stdin });
for await (const line of lines) {
  const space = line.indexOf(' ');
  const name = space < 0 ? line : line.slice(0, space);
  const argument = space < 0 ? '' : line.slice(space + 1);
  if (name === 'quit') break;
  try {
    const result = await commands[name](argument);
    process.stdout.write(`${JSON.stringify({ ok: true, result: result ?? null })}\n`);
  } catch (error) {
    process.stdout.write(`${JSON.stringify({ ok: false, error: String(error) })}\n`);
  }
}
await browser.close();
