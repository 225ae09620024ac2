// Labels of assistant-tool accounts: the nickname, else the e-mail's local part,
// else the account's number; and the short form used on the status item.

export function cut(text) {
  return text.length > 14 ? text.slice(0, 13) + '…' : text;
}

export function accountLabel(t, settings, key, email, number) {
  const nick = settings.accountNicks && typeof settings.accountNicks === 'object' ? settings.accountNicks[key] : null;
  if (typeof nick === 'string' && nick.trim() !== '') return nick;
  if (typeof email === 'string' && email.includes('@')) return cut(email.split('@')[0]) + '@…';
  return t('acctNumber', { n: number });
}

// Further accounts of a tool, numbered 2.. in payload order.
export function furtherAccounts(payload, tool) {
  const list = payload && Array.isArray(payload.accounts) ? payload.accounts : [];
  return list.filter((a) => a && a.tool === tool && typeof a.id === 'string')
    .map((a, i) => ({ ...a, number: i + 2 }));
}
