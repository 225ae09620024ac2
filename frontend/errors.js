// Reporting the page's own uncaught errors: the message and stack cut to size, at
// most five reports per page load, nothing for an empty message, send failures ignored.

function messageOf(error) {
  if (error instanceof Error) return error.name + ': ' + error.message;
  if (typeof error === 'string') return error;
  try { return JSON.stringify(error) ?? String(error); } catch { return String(error); }
}

export function errorReporter(send, page) {
  let sent = 0;
  return function report(error) {
    const message = messageOf(error).slice(0, 2000);
    if (!message || sent >= 5) return false;
    sent += 1;
    const stack = error instanceof Error && typeof error.stack === 'string' ? error.stack.slice(0, 8000) : '';
    Promise.resolve().then(() => send({ message, stack, page })).catch(() => {});
    return true;
  };
}
