//# allFunctionsCalledOnLoad
// A browser lets a page's sound start only from a user's gesture. A click or a tap is the first
// one as often as a key: each lets the tones play from then on.
export function initGestureSound(wake) {
  const wakeQuietly = () => {
    try {
      wake();
    } catch {
      // No Web Audio: the page is silent.
    }
  };
  // A mouse's press counts as the gesture; a touch counts only once it ends.
  window.addEventListener('pointerdown', wakeQuietly, { capture: true });
  window.addEventListener('touchend', wakeQuietly, { capture: true });
}
