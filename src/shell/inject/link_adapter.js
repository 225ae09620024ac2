// Sends a left click on an http, https, mailto or tel link that opens in a new target
// to the shell's link opener. It listens on the window, after the page's own
// handlers, so a link the page handles itself stays the page's.
(function () {
  'use strict';
  const schemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  const sameTarget = new Set(['', '_self', '_parent', '_top']);
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0) return;
    const start = e.target instanceof Element ? e.target : e.target && e.target.parentElement;
    const link = start ? start.closest('a[href], area[href]') : null;
    if (!link || typeof link.href !== 'string') return;
    if (sameTarget.has(String(link.target).toLowerCase())) return;
    let url;
    try { url = new URL(link.href); } catch (error) { return; }
    if (!schemes.has(url.protocol)) return;
    const client = window.bv;
    if (!client || typeof client.invoke !== 'function') return;
    e.preventDefault();
    client.invoke('plugin:opener|open_url', { url: link.href })
      .catch((error) => console.error('open ' + link.href + ': ' + error));
  });
})();
