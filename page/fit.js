//# allFunctionsCalledOnLoad
// Where and how large the picture is shown, in device pixels. No DOM: node runs this module in the
// tests.
import { columns, rows } from './wire.js';

export const cellWidth = 9;
export const cellHeight = 16;
export const pictureWidth = columns * cellWidth;
export const pictureHeight = rows * cellHeight;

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

// Browsers round a box's edges to whole CSS px or to whole device px, depending on how they
// lay out and paint; a length that is a whole number of both lands exactly on device pixels
// either way.
function laysOnDevicePixels(device, ratio) {
  const css = device / ratio;
  return Math.abs(css - Math.round(css)) < 1e-4;
}

function sizeOnDevicePixels(device, ratio, room) {
  for (let size = device; size <= Math.min(room, device + 64); size++) {
    if (laysOnDevicePixels(size, ratio)) return size;
  }
  return device;
}

// The offset nearest the centre of [least, most] that lays on device pixels.
function offsetOnDevicePixels(least, most, ratio) {
  const centre = Math.floor((least + most) / 2);
  for (let away = 0; away <= 64; away++) {
    for (const offset of [centre - away, centre + away]) {
      if (offset >= least && offset <= most && laysOnDevicePixels(offset, ratio)) return offset;
    }
  }
  return Math.max(least, Math.min(most, centre));
}

// Where the canvas goes in a room at `room.left`, `room.top` (CSS px, in the viewport), and its
// backing store. A sharp picture: the canvas's edges on whole device pixels and its store 1:1 onto
// them, the picture centred in the store (which may have a few device px to spare, so that its
// size lays on device pixels). A smoothed one: drawn at scale 1 and shrunk by the browser.
// `left`, `top`, `width`, `height` are CSS px.
export function placeCanvas(fit, room, ratio) {
  const roomLeft = Math.ceil(room.left * ratio - 1e-6);
  const roomTop = Math.ceil(room.top * ratio - 1e-6);
  const roomWidth = wholeDevicePixels(room.left + room.width, ratio) - roomLeft;
  const roomHeight = wholeDevicePixels(room.top + room.height, ratio) - roomTop;
  const width = fit.smooth ? fit.width : sizeOnDevicePixels(fit.width, ratio, roomWidth);
  const height = fit.smooth ? fit.height : sizeOnDevicePixels(fit.height, ratio, roomHeight);
  const left = offsetOnDevicePixels(roomLeft, roomLeft + roomWidth - width, ratio);
  const top = offsetOnDevicePixels(roomTop, roomTop + roomHeight - height, ratio);
  const store = fit.smooth
    ? { width: pictureWidth, height: pictureHeight, left: 0, top: 0 }
    : { width, height, left: (width - fit.width) >> 1, top: (height - fit.height) >> 1 };
  return { left: left / ratio, top: top / ratio, width: width / ratio, height: height / ratio, store };
}
