// Phone alerts over ntfy and phone pairing: channel names, the links the QR codes
// carry, and how the pairing stages and their errors read. No DOM here.
import { NTFY_SERVICE, PAIRING_ADDRESS } from './links.js';
import { PRODUCT } from './i18n.js';

// "limits-" and 20 lower-case hex digits from 10 random bytes.
export function newTopic(random = (bytes) => globalThis.crypto.getRandomValues(bytes)) {
  const bytes = random(new Uint8Array(10));
  return 'limits-' + [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');
}

const SERVICE_HOST = NTFY_SERVICE.replace(/^https?:\/\//i, '');
const escapeRe = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const SERVICE_PREFIX = new RegExp(`^https?://${escapeRe(SERVICE_HOST)}`, 'i');

// What a typed channel name is stored as.
export function cleanTopic(text) {
  return String(text ?? '').trim().replace(SERVICE_PREFIX, '').replace(/[^A-Za-z0-9_-]/g, '');
}

export const ntfyAppLink = (topic) => `ntfy://${SERVICE_HOST}/${topic}?display=${encodeURIComponent(PRODUCT)}`;
export const ntfyWebLink = (topic) => `${NTFY_SERVICE}/${topic}`;

// The pairing page's address with the code, spaces and hyphens left out.
export const pairingLink = (code) => `${PAIRING_ADDRESS}#BV1:${String(code ?? '').replace(/[\s-]/g, '')}`;

const STAGES = ['starting', 'waiting', 'confirm'];

// The pairing panel's stage: one of STAGES, "failed", or null when not pairing.
export function pairingStage(pairing) {
  if (!pairing || typeof pairing !== 'object' || typeof pairing.stage !== 'string') return null;
  return STAGES.includes(pairing.stage) ? pairing.stage : 'failed';
}

export function pairingFailureKey(error) {
  if (error === 'expired') return 'phExpired';
  if (error === 'bad_reply') return 'phBadReply';
  return 'phNoRelay';
}

// The phone state is polled only while a pairing is under way and settings are shown.
export const pollsPhone = (phoneState, view) => view === 'settings' && pairingStage(phoneState?.pairing) !== null &&
  pairingStage(phoneState.pairing) !== 'failed';
