// The screen's text kept in the page beside the picture, for screen readers and for copying:
// the 25 rows as Unicode, a blinking cell as its glyph whatever the phase. The rows sit in a
// polite live region, so a reader announces the rows a picture changed and no others.
import { columns, rows } from './wire.js';

async function putOnClipboard(text, mirror) {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch {
    // No asynchronous clipboard (a page not served over HTTPS or from the loopback): the
    // rows are selected and copied the older way.
  }
  const selection = window.getSelection();
  selection.selectAllChildren(mirror);
  document.execCommand('copy');
  selection.removeAllRanges();
}

// mirror: the element that holds the rows; copyButton puts them on the clipboard; rowText(row)
// gives a row's text as it stands.
export function initTextMirror({ mirror, copyButton, rowText }) {
  const lines = [];
  const shown = new Array(rows).fill('');
  for (let row = 0; row < rows; row++) {
    const line = document.createElement('div');
    lines.push(line);
    mirror.append(line);
  }
  const text = () => lines.map((line) => `${line.textContent}\n`).join('');
  copyButton.addEventListener('click', (event) => {
    event.currentTarget.blur();
    putOnClipboard(text(), mirror);
  });
  return {
    // The rows of the cells from first to end (not included) as they now stand.
    show(first, end) {
      const lastRow = Math.floor((end - 1) / columns);
      for (let row = Math.floor(first / columns); row <= lastRow && row < rows; row++) {
        const now = rowText(row);
        if (shown[row] === now) continue;
        shown[row] = now;
        lines[row].textContent = now;
      }
    },
  };
}
