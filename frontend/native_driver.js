// The pages' driver of the native engine, without the document: each step takes the
// time, what is seen and the moods, and returns the scene commands to send. Naps and
// sidesteps run on seen time; idle time comes from user_idle_seconds, asked sparingly.
import { ENGINE_NAMES } from './world_pack.js';
import { num, obj } from './director.js';

const S = 1000;
const MIN = 60 * S;
const between = (rand, lo, hi) => lo + (hi - lo) * rand();
const TOLD_LOW = ['low', 'critical', 'empty'];
const GOOD = ['ready', 'normal'];
const CATS = [ENGINE_NAMES.a, ENGINE_NAMES.b];

const localDay = (ms) => new Date(ms).toDateString();

// Whether a greeting is due: the last one not today or more than 4 hours ago.
export const greetingDue = (greetAt, now) =>
  !(typeof greetAt === 'number' && localDay(greetAt) === localDay(now) && now - greetAt <= 4 * 60 * MIN);

// The birds' edge for cats_stage from the stage's box and perch row.
export function edgeOf(box, perch, share) {
  return { left: box.left, top: box.top + perch * box.height, width: box.width, scale: (share * box.height) / box.width };
}

// True when any value differs in the third decimal.
export const edgeChanged = (a, b) => !a || ['left', 'top', 'width', 'scale']
  .some((k) => Math.round(a[k] * 1000) !== Math.round(b[k] * 1000));

const MEMORY_KEY = 'world.native.director';
const nonNegative = (v) => num(v) && v >= 0;

// The stored driver memory, or null unless every field is valid.
export function restoreNativeMemory(text) {
  let m;
  try { m = JSON.parse(text); } catch { return null; }
  const ok = obj(m) && nonNegative(m.seenMs) && nonNegative(m.blockedUntil) && nonNegative(m.nextStep)
    && Array.isArray(m.slots) && m.slots.length === CATS.length
    && m.slots.every((s) => obj(s) && nonNegative(s.next) && nonNegative(s.napUntil) && nonNegative(s.wokenUntil));
  return ok ? m : null;
}

export class NativeDriver {
  // options: {rand, sleepAfterS, greetAt, greets (false on the strip),
  //   memory (the stored text; when given, the memory is handed back to store)}
  constructor(options) {
    this.rand = options.rand;
    this.threshold = (options.sleepAfterS ?? 60) * S;
    this.greetAt = options.greetAt ?? null;
    this.greets = options.greets !== false;
    this.reduced = null;
    this.seen = null;
    this.told = {};
    this.seenMs = 0;
    this.lastStep = null;
    this.idle = { base: 0, at: null, lastAsk: -Infinity, nextAsk: 0 };
    const first = 10 * MIN + between(this.rand, 0, 5 * MIN);
    this.slots = CATS.map((cat, i) => ({ cat, next: i === 0 ? first : first + between(this.rand, 6 * MIN, 12 * MIN),
      napUntil: 0, wokenUntil: 0, away: null, asleep: null }));
    this.blockedUntil = 0;
    this.lastMood = null;
    this.nextStep = between(this.rand, 90 * S, 240 * S);
    this.pointer = null;
    this.keeps = options.memory !== undefined;
    this.savedAt = 0;
    const m = this.keeps ? restoreNativeMemory(options.memory ?? '') : null;
    if (m) {
      this.seenMs = m.seenMs;
      this.blockedUntil = m.blockedUntil;
      this.nextStep = m.nextStep;
      m.slots.forEach((s, i) => Object.assign(this.slots[i], { next: s.next, napUntil: s.napUntil, wokenUntil: s.wokenUntil }));
      this.savedAt = m.seenMs;
    }
  }

  // What survives a restart: the seen-time clock and the nap and sidestep plans.
  memory() {
    return { seenMs: this.seenMs, blockedUntil: this.blockedUntil, nextStep: this.nextStep,
      slots: this.slots.map((s) => ({ next: s.next, napUntil: s.napUntil, wokenUntil: s.wokenUntil })) };
  }

  save(out) {
    if (!this.keeps) return;
    this.savedAt = this.seenMs;
    out.push({ store: MEMORY_KEY, value: JSON.stringify(this.memory()) });
  }

  // ---- idle time ----
  idleSeconds(now) { return this.idle.at == null ? 0 : this.idle.base + (now - this.idle.at) / S; }

  shouldAskIdle(now) { return now >= this.idle.nextAsk && now - this.idle.lastAsk >= 2 * S; }

  asked(now) { this.idle.lastAsk = now; this.idle.nextAsk = now + 2 * S; }

  idleAnswer(seconds, now) {
    this.idle.base = Math.max(0, Number(seconds) || 0);
    this.idle.at = now;
    const remaining = this.threshold - this.idle.base * S;
    this.idle.nextAsk = remaining > 3 * S ? now + Math.max(2 * S, remaining - 1 * S) : this.idle.lastAsk + 2 * S;
  }

  // Pointer, key or wheel input: with 2 s or more counted, ask again at the next step.
  input(now) { if (this.idleSeconds(now) >= 2) this.idle.nextAsk = 0; }

  pointerAt(now, fraction) { this.pointer = { at: now, x: fraction }; }

  clicked(cat, woke, now) {
    if (!woke) return;
    const slot = this.slots.find((s) => s.cat === cat);
    if (slot) slot.wokenUntil = now + 3 * MIN;
  }

  // input: {now, seen, reduced, mood (the w band)}; returns [{cmd, args}].
  step(input) {
    const out = [];
    const intent = (cat, text) => out.push({ cmd: 'cats_intent', args: { cat, intent: text } });
    const { now } = input;
    if (input.reduced !== this.reduced) {
      this.reduced = input.reduced;
      intent(ENGINE_NAMES.a, input.reduced ? 'motion:still' : 'motion:live');
    }
    if (this.reduced) return out;
    const becameSeen = input.seen && this.seen !== true;
    if (input.seen !== this.seen) {
      this.seen = input.seen;
      out.push({ cmd: 'cats_visible', args: { visible: input.seen } });
    }
    if (!input.seen) {
      if (this.lastStep != null) this.save(out);
      this.lastStep = null;
      this.greetPending = false;
      return out;
    }
    if (this.lastStep != null) this.seenMs += Math.max(0, Math.min(2 * S, now - this.lastStep));
    this.lastStep = now;

    const mood = input.mood === 'unknown' || !input.mood ? 'stale' : input.mood;
    for (const cat of CATS) {
      if (this.told[cat] === mood) continue;
      const reset = TOLD_LOW.includes(this.told[cat]) && GOOD.includes(mood);
      this.told[cat] = mood;
      intent(cat, 'mood:' + (reset ? 'reset' : mood));
    }

    const idle = this.idleSeconds(now) * S;
    // Whether someone is there is known only once user_idle_seconds has answered.
    if (becameSeen) this.greetPending = this.greets;
    if (this.greetPending && this.idle.at != null) {
      this.greetPending = false;
      if (idle < this.threshold && greetingDue(this.greetAt, now)) {
        this.greetAt = now;
        out.push({ store: 'world.native.greetAt', value: String(now) });
        intent(ENGINE_NAMES.b, 'greet');
      }
    }
    this.naps(mood, idle, now, intent);
    this.sidesteps(now, intent);
    if (this.seenMs - this.savedAt >= 30 * S) this.save(out);
    return out;
  }

  naps(mood, idle, now, intent) {
    const seen = this.seenMs;
    if (mood !== this.lastMood) {
      const block = mood === 'low' ? 10 * MIN : mood === 'critical' || mood === 'empty' ? 15 * MIN : 0;
      if (block) this.blockedUntil = Math.max(this.blockedUntil, seen + block);
      if (mood === 'critical' || mood === 'empty') for (const s of this.slots) s.napUntil = 0;
      this.lastMood = mood;
    }
    this.slots.forEach((slot, i) => {
      const other = this.slots[1 - i];
      const awayAt = i === 0 ? 2 * this.threshold : this.threshold;
      if (idle >= awayAt) {
        if (!slot.away) slot.away = { asleep: true, until: seen + between(this.rand, 2 * MIN, 4 * MIN) };
        while (seen >= slot.away.until) {
          slot.away.asleep = !slot.away.asleep;
          slot.away.until += slot.away.asleep ? between(this.rand, 2 * MIN, 4 * MIN) : between(this.rand, 4 * MIN, 8 * MIN);
        }
        slot.napUntil = 0;
        slot.next = Math.max(slot.next, seen + 15 * MIN);
      } else {
        slot.away = null;
        const napping = seen < slot.napUntil;
        if (!napping && seen >= slot.next) {
          const otherNaps = seen < other.napUntil;
          if (now < slot.wokenUntil || seen < this.blockedUntil) slot.next = seen + MIN;
          else if (!otherNaps) {
            slot.napUntil = seen + (i === 0 ? between(this.rand, 90 * S, 180 * S) : between(this.rand, 60 * S, 120 * S));
            slot.next = seen + between(this.rand, 15 * MIN, 25 * MIN);
          }
        }
      }
      const woken = now < slot.wokenUntil;
      const asleep = slot.away ? slot.away.asleep && !woken : seen < slot.napUntil && !woken;
      if (asleep !== slot.asleep) {
        const first = slot.asleep === null;
        slot.asleep = asleep;
        intent(slot.cat, asleep ? 'sleep' : first ? 'sit-idle' : 'wake');
      }
    });
  }

  sidesteps(now, intent) {
    if (this.seenMs < this.nextStep) return;
    this.nextStep = this.seenMs + between(this.rand, 90 * S, 240 * S);
    if (this.slots.some((s) => s.asleep)) return;
    if (this.pointer && now - this.pointer.at <= 8 * S) {
      const cat = this.pointer.x < 0.5 ? ENGINE_NAMES.a : ENGINE_NAMES.b;
      intent(cat, 'step:toward:' + Math.min(1, Math.max(0, this.pointer.x)).toFixed(3));
    } else {
      intent(this.rand() < 0.5 ? ENGINE_NAMES.a : ENGINE_NAMES.b, 'step:partner');
    }
  }
}
