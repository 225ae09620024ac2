// Where a bird of the scene touches the page, the row under that point (a cell,
// else a group, else the drag bar) gets a short "tap" mark.
export const TAP_MS = 450;
const ROWS = ['.cell', '.group'];
const timers = new WeakMap();

export function rowAt(doc, x, y) {
  const under = doc.elementsFromPoint(x, y);
  for (const row of ROWS) {
    for (const el of under) {
      const hit = el.closest(row);
      if (hit) return hit;
    }
  }
  return doc.querySelector('.bar');
}

// Marks an element for TAP_MS; a new touch restarts the mark.
export function tap(el) {
  clearTimeout(timers.get(el));
  el.classList.remove('tap');
  void el.offsetWidth; // a fresh start of the mark's animation
  el.classList.add('tap');
  timers.set(el, setTimeout(() => el.classList.remove('tap'), TAP_MS));
}

export function markContact(doc, x, y) {
  const row = rowAt(doc, x, y);
  if (row) tap(row);
  return row;
}
