// The scenery's motion as pure curves: sway (rotation) and gust (skew) episodes with
// the time each ends, the quiet times between them, and the lamp's level by local time.
const between = (rand, lo, hi) => lo + (hi - lo) * rand();
const smoothstep = (x) => (x <= 0 ? 0 : x >= 1 ? 1 : x * x * (3 - 2 * x));
const REST = 0.01; // degrees under which a swing counts as ended

export function swayEpisode(rand) {
  return { amplitude: between(rand, 0.9, 2.4), period: between(rand, 2.3, 3.1), decay: between(rand, 3.8, 6.5),
    rise: between(rand, 0.5, 0.9), direction: rand() < 0.5 ? -1 : 1 };
}

export const swayEnd = (e) => e.decay * Math.log(e.amplitude / REST);

// Degrees at t seconds into the episode.
export function swayAngle(e, t) {
  if (t <= 0 || t >= swayEnd(e)) return 0;
  const grow = (1 - Math.exp(-t / e.rise)) ** 2;
  return e.direction * e.amplitude * grow * Math.exp(-t / e.decay) * Math.sin((2 * Math.PI * t) / e.period);
}

export function gustEpisode(rand) {
  return { amplitude: between(rand, 1.1, 2.0), rise: between(rand, 0.7, 1.2), hold: between(rand, 0.9, 2.6),
    flutter: between(rand, 0.52, 0.76), period: between(rand, 2.1, 2.8) };
}

// The return is a damped cosine whose first rebound (half a period in) is 0.2 of the amplitude.
const damping = (e) => (2 * Math.log(5)) / e.period;

export const gustEnd = (e) => e.rise + e.hold + Math.log(e.amplitude / REST) / damping(e);

export function gustAngle(e, t) {
  if (t <= 0) return 0;
  if (t < e.rise) return e.amplitude * smoothstep(t / e.rise);
  const h = t - e.rise;
  if (h < e.hold) {
    return e.amplitude * (1 + 0.1 * Math.sin((2 * Math.PI * h) / e.flutter) * Math.sin((Math.PI * h) / e.hold));
  }
  const u = h - e.hold;
  if (t >= gustEnd(e)) return 0;
  return e.amplitude * Math.exp(-damping(e) * u) * Math.cos((2 * Math.PI * u) / e.period);
}

// Seconds of quiet before the next episode.
export const quietAfter = (motion, rand) => (motion === 'sway' ? between(rand, 24, 80) : between(rand, 20, 65));

// 0 from 06:00 to 17:00, up over the 20 minutes after 17:00, 1 until 05:40, down until 06:00.
export function lampLevel(date) {
  const m = date.getHours() * 60 + date.getMinutes() + date.getSeconds() / 60;
  if (m >= 360 && m < 1020) return 0;
  if (m >= 1020 && m < 1040) return smoothstep((m - 1020) / 20);
  if (m >= 340 && m < 360) return 1 - smoothstep((m - 340) / 20);
  return 1;
}

// A seeded random source (mulberry32) for tests and for reproducible episodes.
export function seeded(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let x = a;
    x = Math.imul(x ^ (x >>> 15), x | 1);
    x ^= x + Math.imul(x ^ (x >>> 7), x | 61);
    return ((x ^ (x >>> 14)) >>> 0) / 4294967296;
  };
}
