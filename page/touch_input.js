//# allFunctionsCalledOnLoad
// Typing without a physical keyboard: a tap on the picture focuses a text input kept out of
// sight, which raises a phone's or tablet's on-screen keyboard. What it types becomes key-downs
// with the typed character as their key and no place, as a layout's text reaches the console;
// Enter and Backspace become those keys. The Enter and Esc buttons are for on-screen keyboards
// that have neither.

// The named keys an on-screen keyboard may send with no place (an empty KeyboardEvent.code).
const placelessNamedKeys = new Set(['Enter', 'Backspace', 'Escape', 'Tab']);

function sendEach(text, sendKey) {
  for (const character of text) sendKey('', character);
}

// Backspaces for what a composition took back, then the characters it added.
function sendDifference(before, after, sendKey) {
  const shorter = Math.min(before.length, after.length);
  let same = 0;
  while (same < shorter && before[same] === after[same]) same++;
  for (let removed = before.length; removed > same; removed--) sendKey('Backspace', 'Backspace');
  sendEach(after.slice(same), sendKey);
}

// sendKey(code, key) sends one key-down to the console.
export function initTouchInput({ picture, input, enterButton, escapeButton, sendKey }) {
  let composed = '';
  let sentBeforeInput = false;

  picture.addEventListener('click', () => input.focus({ preventScroll: true }));

  input.addEventListener('beforeinput', (event) => {
    sentBeforeInput = false;
    if (event.isComposing || event.inputType === 'insertCompositionText') return;
    if (event.inputType === 'insertText' && event.data) {
      sendEach(event.data, sendKey);
    } else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') {
      sendKey('Enter', 'Enter');
    } else if (event.inputType === 'deleteContentBackward') {
      sendKey('Backspace', 'Backspace');
    } else {
      return;
    }
    sentBeforeInput = true;
    event.preventDefault();
  });
  input.addEventListener('compositionstart', () => { composed = ''; });
  input.addEventListener('input', (event) => {
    if (event.isComposing || event.inputType === 'insertCompositionText') {
      sendDifference(composed, event.data ?? '', sendKey);
      composed = event.data ?? '';
      return;
    }
    // A browser whose beforeinput could not be cancelled has typed into the input as well.
    if (!sentBeforeInput && event.inputType === 'insertText' && event.data) sendEach(event.data, sendKey);
    sentBeforeInput = false;
    input.value = '';
  });
  input.addEventListener('compositionend', (event) => {
    sendDifference(composed, event.data ?? '', sendKey);
    composed = '';
    input.value = '';
  });

  for (const [button, key] of [[enterButton, 'Enter'], [escapeButton, 'Escape']]) {
    // The input keeps the focus, and the on-screen keyboard stays up.
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => sendKey(key, key));
  }

  return {
    // Whether a key-down at the input is the input's to handle: an on-screen keyboard's key-down
    // that stands for text still to come (an input method's "Unidentified" or "Process"), or
    // one of its named keys sent with no place, which goes as that key.
    takesKeyDown(event) {
      if (event.target !== input) return false;
      if (event.isComposing || event.keyCode === 229 || event.key === 'Unidentified' || event.key === 'Process') return true;
      if (event.code === '' && placelessNamedKeys.has(event.key)) {
        event.preventDefault();
        sendKey(event.key, event.key);
        return true;
      }
      return false;
    },
  };
}
