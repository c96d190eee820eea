// The peer of the page for the browser figures: the same binary in a terminal in the browser, as
// a user might run it instead of the page. xterm.js (@xterm/xterm, pinned in package-lock.json)
// in Debian's Chromium, fed through a WebSocket by a small relay to a pseudo-terminal (util-linux
// `script`) that runs the binary at 80x25. Types KEY COUNT times, GAP ms apart, and prints one
// JSON line: the main thread's time per frame drawn (xterm.js's parsing of the messages it shows
// and its renderer's frame), and each key-down to the end of the frame that shows its effect.
//   node terminal_peer.mjs ZORVANE KEY COUNT GAP
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { chromium } from 'playwright-core';
import { WebSocketServer } from 'ws';

const [zorvane, key, count, gap] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const xtermScript = readFileSync(require.resolve('@xterm/xterm/lib/xterm.js'));
const xtermStyle = readFileSync(require.resolve('@xterm/xterm/css/xterm.css'));

const page = `<!DOCTYPE html><html><head><meta charset="utf-8"><link rel="stylesheet" href="xterm.css">
<script src="xterm.js"></script><style>body { margin: 0; background: #000; }</style></head>
<body><div id="terminal"></div><script>
window.costs = []; window.latencies = [];
let keyDownAt = null;
window.addEventListener('keydown', () => { keyDownAt = performance.now(); }, { capture: true });
window.terminal = new Terminal({ cols: 80, rows: 25, fontSize: 16 });
terminal.open(document.getElementById('terminal'));
terminal.focus();
const socket = new WebSocket('ws://' + location.host + '/pty');
socket.binaryType = 'arraybuffer';
// Each message parsed, then drawn in a frame of xterm.js's renderer: per frame drawn, the main
// thread's time for the messages it shows and for the frame itself, the waits between left out.
const shown = { parsed: 0, downAt: null, pending: false, rendered: false };
socket.onmessage = (event) => {
  const start = performance.now();
  if (keyDownAt !== null && shown.downAt === null) shown.downAt = keyDownAt;
  keyDownAt = null;
  terminal.write(new Uint8Array(event.data), () => {
    shown.parsed += performance.now() - start;
    shown.pending = true;
  });
};
terminal.onRender(() => { shown.rendered = true; });
window.frameDone = (frameCost) => {
  if (!shown.rendered || !shown.pending) return;
  window.costs.push(shown.parsed + frameCost);
  if (shown.downAt !== null) window.latencies.push(performance.now() - shown.downAt);
  Object.assign(shown, { parsed: 0, downAt: null, pending: false, rendered: false });
};
terminal.onData((data) => socket.send(data));
</script></body></html>`;

const server = createServer((request, response) => {
  const files = { '/': [page, 'text/html'], '/xterm.js': [xtermScript, 'text/javascript'], '/xterm.css': [xtermStyle, 'text/css'] };
  const file = files[request.url];
  if (!file) { response.writeHead(404).end(); return; }
  response.writeHead(200, { 'Content-Type': file[1] }).end(file[0]);
});
const sockets = new WebSocketServer({ server, path: '/pty' });
let child = null;
sockets.on('connection', (socket) => {
  child = spawn('script', ['-qfec', `stty rows 25 cols 80; exec ${zorvane}`, '/dev/null'], {
    env: { ...process.env, TERM: 'xterm-256color' },
  });
  child.stdout.on('data', (bytes) => socket.send(bytes));
  socket.on('message', (bytes) => child.stdin.write(bytes));
  socket.on('close', () => child.kill());
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

const browser = await chromium.launch({
  executablePath: process.env.ZORVANE_CHROMIUM || '/usr/bin/chromium',
  args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
});
const tab = await browser.newPage({ viewport: { width: 800, height: 500 } });
// The time xterm.js's renderer spends drawing a frame, from its own requestAnimationFrame.
await tab.addInitScript(() => {
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => request((time) => {
    const start = performance.now();
    callback(time);
    if (window.frameDone) window.frameDone(performance.now() - start);
  });
});
await tab.goto(`http://127.0.0.1:${server.address().port}/`);
await tab.waitForTimeout(1000);
// Through the start-up to the make menu: a terminal sends no bare Shift, so Enter ends each pause
// (and the splash); the make menu takes no Enter.
const atMenu = () => tab.evaluate(() => {
  const lines = terminal.buffer.active;
  for (let row = 0; row < 25; row++) {
    if (lines.getLine(row).translateToString().includes('Motorola (early')) return true;
  }
  return false;
});
for (let look = 0; look < Number(process.env.ZORVANE_PEER_LOOKS || 200) && !(await atMenu()); look++) {
  await tab.keyboard.press('Enter');
  await tab.waitForTimeout(300);
}
await tab.waitForTimeout(1000);
const reachedMenu = await atMenu();
await tab.evaluate(() => { window.costs = []; window.latencies = []; });
for (let pressed = 0; pressed < Number(count); pressed++) {
  await tab.keyboard.press(key);
  await tab.waitForTimeout(Number(gap));
}
const figures = await tab.evaluate(() => ({ costs: window.costs, latencies: window.latencies }));
figures.reachedMenu = reachedMenu;
if (process.env.ZORVANE_PEER_SHOW) figures.screen = await tab.evaluate(() => Array.from({ length: 25 }, (_, row) => terminal.buffer.active.getLine(row).translateToString()));
process.stdout.write(`${JSON.stringify(figures)}\n`);
await browser.close();
if (child) child.kill();
server.close();
process.exit(0);
