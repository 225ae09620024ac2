// Markup of the settings view's World block: the stage chips when the pack offers
// two or more stages, and the scene and sound switches.
import { block, chip, toggle } from './settings_views.js';
import { esc } from './text.js';
import { stageName } from './world_pack.js';


// world: {stages: [ids], stage: shown id, on, sound}
export function worldBlock(ctx, world) {
  const { t } = ctx;
  let body = '';
  if (world.stages.length >= 2) {
    body += `<p class="note">${esc(t('stageTitle'))}</p><div class="chips">` + world.stages.map((id) =>
      chip(stageName(t, id), 'world-stage', { stage: id }, id === world.stage)).join('') + '</div>';
  }
  body += toggle(t('worldOn'), 'world-on', world.on) + toggle(t('worldSound'), 'world-sound', world.sound);
  return block('world', t('lookWorld'), body);
}
