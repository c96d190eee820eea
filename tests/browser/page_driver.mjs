// Drives the console's page in Debian's Chromium for the C++ browser tests: one command a line
// on standard input, one JSON answer a line on standard output.
//   node page_driver.mjs URL [--device-scale N] [--viewport WIDTHxHEIGHT] [--touch] [--sound-needs-gesture] [--host-rules RULES]
// Commands: down KEY | up KEY | press KEY | press-at CODE KEY | press-drawn KEY COUNT [GAP] | pixels | tones | status | latencies | click SELECTOR
//           | tap SELECTOR | insert TEXT | compose TEXT | placeless KEY | focused | screen-text | screen-text-live
//           | copy-text | audio | sent-keys
//           | screenshot FILE | reload | goto URL | close | quit
// --touch: a phone's touch screen (mobile emulation); --sound-needs-gesture: the browser's own
// autoplay policy, which starts a page's sound only from a user's gesture.
// --host-rules is Chromium's --host-resolver-rules ("MAP console.example 127.0.0.1").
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

// The page's tones as Web Audio is asked for them, and the time from each key-down to the frame
// drawn after it; recorded in the page before its own script runs.
const recorder = () => {
  window.zorvaneTones = [];
  window.zorvaneLatencies = [];
  const createOscillator = AudioContext.prototype.createOscillator;
  AudioContext.prototype.createOscillator = function recordedOscillator() {
    const oscillator = createOscillator.call(this);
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
  };
  // The page's audio contexts, and the key-downs it sends as code and key.
  window.zorvaneAudio = [];
  const PageAudioContext = window.AudioContext;
  window.AudioContext = class RecordedAudioContext extends PageAudioContext {
    constructor(...settings) {
      super(...settings);
      window.zorvaneAudio.push(this);
    }
  };
  window.zorvaneSentKeys = [];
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
  let keyDownAt = null;
  // A key that changes nothing is followed by the next key's frame: the latest key-down counts.
  window.addEventListener('keydown', () => {
    keyDownAt = performance.now();
  }, { capture: true });
  window.addEventListener('zorvane-drawn', () => {
    if (keyDownAt !== null) {
      window.zorvaneLatencies.push(performance.now() - keyDownAt);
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
const context = await browser.newContext({
  viewport: { width, height }, deviceScaleFactor, hasTouch: touch, isMobile: touch,
});
await context.grantPermissions(['clipboard-read', 'clipboard-write']);
await context.addInitScript(recorder);
let page = await context.newPage();
const problems = [];
page.on('pageerror', (error) => problems.push(String(error)));
page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
await page.goto(url);

const cdp = async (method, parameters) => {
  const client = await page.context().newCDPSession(page);
  const answer = await client.send(method, parameters);
  await client.detach();
  return answer;
};
const accessibilityTree = async () => (await cdp('Accessibility.getFullAXTree')).nodes;
const isScreenText = (node) => node.role?.value === 'region' && node.name?.value === "The screen's text";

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
  'copy-text': async () => {
    await page.evaluate(() => navigator.clipboard.writeText(''));
    await page.click('#copy');
    // The page's copy finishes after the click.
    for (let look = 0; look < 100; look++) {
      const text = await page.evaluate(() => navigator.clipboard.readText());
      if (text !== '') return text;
      await page.waitForTimeout(20);
    }
    return '';
  },
  audio: () => page.evaluate(() => window.zorvaneAudio.map((audio) => audio.state).join(' ')),
  'sent-keys': () => page.evaluate(() => window.zorvaneSentKeys),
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
  status: () => page.evaluate(() => ({
    text: document.getElementById('status').textContent,
    again: !document.getElementById('again').hidden,
    problems: [],
  })).then((status) => ({ ...status, problems })),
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
