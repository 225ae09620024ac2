// Writes the probe's media sources: a four-frame sheet with the alpha band (PNG, made
// WebP by the build) and a 300 ms chirp (WAV, made AAC by the build).
import { writeFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { sheetPng, chirpWav } from '../../frontend/world_pack_fixture.js';

const out = process.argv[2];
mkdirSync(out, { recursive: true });
writeFileSync(path.join(out, 'band.png'), sheetPng(4, 4));
writeFileSync(path.join(out, 'chirp.wav'), chirpWav(300, 44100));
