// Takes the README's picture of the page: the real page in Debian's Chromium, hurried through
// the start-up (Shift ends each pause, Enter the splash) to the make menu.
//   node page_picture.mjs URL FILE.png
import { chromium } from 'playwright-core';

const [url, file] = process.argv.slice(2);
const browser = await chromium.launch({
  executablePath: process.env.ZORVANE_CHROMIUM || '/usr/bin/chromium',
  args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--disable-quic'],
});
const page = await browser.newPage({ viewport: { width: 760, height: 440 } });
await page.goto(url);
await page.waitForFunction(() => document.getElementById('status').textContent === 'Connected.');
for (let pause = 0; pause < 24; pause++) {
  await page.keyboard.press('Shift');
  await page.waitForTimeout(60);
}
await page.keyboard.press('Enter');
await page.waitForTimeout(1500);
await page.screenshot({ path: file });
await browser.close();
