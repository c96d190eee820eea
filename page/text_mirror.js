//# allFunctionsCalledOnLoad
// The screen's text kept in the page beside the picture, for screen readers and for copying:
// the 25 rows as Unicode, a blinking cell as its glyph whatever the phase. The rows sit in a
// polite live region, so a reader announces the rows a picture changed and no others.
//
// The rows are written just after the frame that shows their picture, not with it: a change of
// the page's text held that frame back by a third of a millisecond, while a polite announcement
// waits for a pause anyway. "Copy text" writes what is still to be written first.
import { cellCount, columns, rows } from './wire.js';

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

// A task that runs once the frame being made now is done: a message posted from the frame's
// requestAnimationFrame, which the browser takes after the rest of that frame's work.
function afterNextFrame(task) {
  const channel = new MessageChannel();
  channel.port1.addEventListener('message', task);
  channel.port1.start();
  return () => requestAnimationFrame(() => channel.port2.postMessage(null));
}

// mirror: the element that holds the rows; copyButton puts them on the clipboard; rowText(row)
// gives a row's text as it stands.
export function initTextMirror({ mirror, copyButton, rowText }) {
  const lines = [];  // each row's text node
  const shown = new Array(rows).fill('');
  for (let row = 0; row < rows; row++) {
    const line = document.createElement('div');
    lines.push(line.appendChild(document.createTextNode('')));
    mirror.append(line);
  }
  // The cells from waitingFirst to waitingEnd (not included) changed since the rows were written.
  let waitingFirst = cellCount;
  let waitingEnd = 0;
  const writeWaitingRows = () => {
    const lastRow = Math.min(rows - 1, Math.floor((waitingEnd - 1) / columns));
    for (let row = Math.floor(waitingFirst / columns); row <= lastRow; row++) {
      const now = rowText(row);
      if (shown[row] === now) continue;
      shown[row] = now;
      lines[row].data = now;
    }
    waitingFirst = cellCount;
    waitingEnd = 0;
  };
  const writeAfterFrame = afterNextFrame(writeWaitingRows);
  copyButton.addEventListener('click', (event) => {
    event.currentTarget.blur();
    writeWaitingRows();
    putOnClipboard(shown.map((line) => `${line}\n`).join(''), mirror);
  });
  return {
    // The cells from first to end (not included) changed: their rows are written after the frame.
    show(first, end) {
      if (waitingEnd <= waitingFirst) writeAfterFrame();
      waitingFirst = Math.min(waitingFirst, first);
      waitingEnd = Math.max(waitingEnd, end);
    },
  };
}
