// A small valid world pack manifest for the page tests: two stages, two actors and a
// few behaviours played from frame sheets; cases change one thing at a time.
export function manifest(over = {}) {
  const sheet = (file, frames = 8) => ({ file, frames, columns: 4, fps: 25 });
  return {
    schemaVersion: 2, id: 'brimvane.test-world', version: '1', displayName: 'Test world', rendering: 'alpha-video',
    stage: { width: 380, height: 214, shelfRow: 214 },
    actors: [{ id: 'a', name: 'Isane' }, { id: 'b', name: 'Emane' }],
    still: 'still.png', backdrop: 'backdrop.webp',
    behaviours: [
      { id: 'p-elab-a', clip: { ms: 320, sheet: sheet('clips/p-elab-a.webp') } },
      { id: 'p-elab-b', clip: { ms: 320, sheet: sheet('clips/p-elab-b.webp') }, contact: [{ ms: 100, x: 0.5, y: 0.9 }] },
      { id: 'pair-haigutus', clip: { ms: 480, sheet: sheet('clips/pair-haigutus.webp', 12) } },
    ],
    stages: [
      { id: 'loodus', backdrop: 'backdrop.webp' },
      { id: 'talveaed', backdrop: 'talveaed/backdrop.webp',
        layers: [
          { id: 'lamp', file: 'talveaed/lamp.webp', lit: 'talveaed/lamp-lit.webp', box: [0.85921, 0, 0.10263, 0.38318],
            motion: 'sway', pivot: [0.91095, 0], glow: [0.90338, 0.25379, 0.11] },
          { id: 'fern', file: 'talveaed/fern.webp', box: [0, 0.49065, 0.20789, 0.41822], motion: 'gust',
            pivot: [0.09934, 0.88785] },
          { id: 'perch-front', file: 'talveaed/perch-front.webp', box: [0.16447, 0.55841, 0.67105, 0.03271], front: true },
        ],
        clips: { 'pair-haigutus': { ms: 480, sheet: sheet('talveaed/pair-haigutus.webp', 12) } } },
    ],
    ...over,
  };
}
