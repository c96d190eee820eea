// Where and how large the picture is shown, in device pixels. No DOM: node runs this module in the
// tests.

export const cellWidth = 9;
export const cellHeight = 16;
export const pictureWidth = 80 * cellWidth;
export const pictureHeight = 25 * cellHeight;

// A room's measure in CSS px may end inside a device pixel; that pixel is not the room's.
function wholeDevicePixels(cssLength, ratio) {
  return Math.floor(cssLength * ratio + 1e-6);
}

// The picture in a room of `room.width` x `room.height` CSS px, at `ratio` device px per CSS px:
// the largest whole scale of device pixels that fits, so that every font pixel is a sharp square;
// where not even one fits, the picture drawn once and shrunk, smoothed, to the largest size that
// fits. `width` x `height` is the picture's size on the screen in device px, `scale` the device
// px per font pixel it is drawn with.
export function fitPicture(room, ratio) {
  const roomWidth = wholeDevicePixels(room.width, ratio);
  const roomHeight = wholeDevicePixels(room.height, ratio);
  const fits = Math.min(roomWidth / pictureWidth, roomHeight / pictureHeight);
  const scale = Math.floor(fits + 1e-9);
  if (scale >= 1) {
    return { scale, smooth: false, width: pictureWidth * scale, height: pictureHeight * scale };
  }
  const shrunk = Math.max(fits, 1 / pictureHeight);
  return {
    scale: 1,
    smooth: true,
    width: Math.max(1, Math.floor(pictureWidth * shrunk)),
    height: Math.max(1, Math.floor(pictureHeight * shrunk)),
  };
}

// The CSS size to ask for. A sharp picture asks for half a device pixel more than it needs, so
// that the whole device pixels the browser gives the canvas are never fewer than the picture's.
export function cssSize(fit, ratio) {
  const spare = fit.smooth ? 0 : 0.5;
  return { width: (fit.width + spare) / ratio, height: (fit.height + spare) / ratio };
}

// The canvas's backing store for the device pixels the browser gave it (`box`, or none where the
// browser does not say): a sharp picture maps 1:1 onto the device pixels, centred in them on whole
// pixels; a smoothed one is drawn at scale 1 and shrunk by the browser. Null when the box is too
// small for the picture.
export function backingStore(fit, box) {
  if (fit.smooth) return { width: pictureWidth, height: pictureHeight, left: 0, top: 0 };
  const width = box ? box.width : fit.width;
  const height = box ? box.height : fit.height;
  if (width < fit.width || height < fit.height) return null;
  return { width, height, left: (width - fit.width) >> 1, top: (height - fit.height) >> 1 };
}
