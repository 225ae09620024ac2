// Addresses and names the pages hold themselves: what the QR codes carry and the
// maker shown in About. Every other web page is a link key for open_link.
export const MAKER = 'Brimvane Labs';
export const NTFY_SERVICE = 'https://ntfy.sh';
export const NTFY_APP_STORE = 'https://apps.apple.com/app/ntfy/id1625396347';
export const NTFY_GOOGLE_PLAY = 'https://play.google.com/store/apps/details?id=io.heckel.ntfy';
export const PAIRING_ADDRESS = 'https://brimvane.app/pair';
