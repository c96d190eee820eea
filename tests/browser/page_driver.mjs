// Drives the console's page in Debian's Chromium for the C++ browser tests: one command a line
// on standard input, one JSON answer a line on standard output.
//   node page_driver.mjs URL [--device-scale N] [--viewport WIDTHxHEIGHT] [--host-rules RULES]
// Commands: down KEY | up KEY | press KEY | press-drawn KEY COUNT [GAP] | pixels | tones | status | latencies | click SELECTOR
//           | screenshot FILE | reload | goto URL | close | quit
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
    '--no-first-run', '--disable-quic', '--autoplay-policy=no-user-gesture-required',
    ...(hostRules ? [`--host-resolver-rules=${hostRules}`] : []),
  ],
});
const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor });
await context.addInitScript(recorder);
let page = await context.newPage();
const problems = [];
page.on('pageerror', (error) => problems.push(String(error)));
page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
await page.goto(url);

const commands = {
  down: (key) => page.keyboard.down(key),
  up: (key) => page.keyboard.up(key),
  press: (key) => page.keyboard.press(key),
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
