// English texts of the scene: the World block of the settings and the moods in the
// caption under the page-played scene.
export default {
  lookWorld: 'World',
  stageTitle: 'Background',
  stageNature: 'Nature',
  stageWinterGarden: 'Winter garden',
  worldOn: 'Zorovoz on the panel',
  worldSound: 'Parrot sounds',
  moodUnknown: 'no data',
  moodError: 'could not be read',
  moodStale: 'reading is old',
  moodWaiting: 'waiting for the reset to be confirmed',
  moodReady: 'plenty left',
  moodNormal: 'half used',
  moodLow: 'starting to run out',
  moodCritical: 'almost out',
  moodEmpty: 'out, resting until the reset',
};
