// The media the scene relies on, read back in this web view: a lossy WebP frame sheet
// with a band of alpha 0, 128 and 255 drawn into a canvas and read with getImageData
// (square i painted rgb(alpha, 77, 33 + i)), and an AAC sound fetched and decoded by
// Web Audio (square 3 painted rgb(0, 200, 100) when it decodes to its length, else
// rgb(220, 0, 100)).
import { loadPicture } from '/scene_media.js';

const square = (i, rgb) => {
  const el = document.createElement('div');
  el.className = 'probe';
  el.style.left = (10 + 40 * i) + 'px';
  el.style.background = `rgb(${rgb.join(', ')})`;
  document.body.appendChild(el);
};

const W = 76;
const H = 43;
const BAND_Y = 37;

(async () => {
  const img = await loadPicture('/probe/band.webp');
  const canvas = document.createElement('canvas');
  canvas.width = W;
  canvas.height = H;
  const g = canvas.getContext('2d', { willReadFrequently: true });
  if (img) {
    // The second frame of the sheet, as the player draws it.
    g.drawImage(img, W, 0, W, H, 0, 0, W, H);
    for (let i = 0; i < 3; i++) {
      const x = Math.floor((W / 3) * (i + 0.5));
      square(i, [g.getImageData(x, BAND_Y, 1, 1).data[3], 77, 33 + i]);
    }
  }
  let decoded = false;
  try {
    const bytes = await (await fetch('/probe/chirp.m4a')).arrayBuffer();
    const audio = new AudioContext();
    const buffer = await audio.decodeAudioData(bytes);
    decoded = buffer.duration > 0.2 && buffer.duration < 0.5;
  } catch { decoded = false; }
  square(3, decoded ? [0, 200, 100] : [220, 0, 100]);
})();
