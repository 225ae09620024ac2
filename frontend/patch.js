// Child patching: a container's children are given as markup texts; only the
// children whose markup changed are replaced, so the others keep focus and scroll.

const memo = new WeakMap(); // container -> {markups, elements}

function build(doc, markup) {
  const template = doc.createElement('template');
  template.innerHTML = markup;
  return template.content.firstElementChild ?? doc.createElement('div');
}

function sameChildren(container, elements) {
  const kids = container.children;
  if (kids.length !== elements.length) return false;
  for (let i = 0; i < elements.length; i++) if (kids[i] !== elements[i]) return false;
  return true;
}

// Each markup must be one element. Returns how many children were replaced.
export function patchChildren(container, markups) {
  const doc = container.ownerDocument;
  const last = memo.get(container);
  if (last && last.markups.length === markups.length && sameChildren(container, last.elements)) {
    let replaced = 0;
    markups.forEach((markup, i) => {
      if (markup === last.markups[i]) return;
      const element = build(doc, markup);
      container.replaceChild(element, last.elements[i]);
      last.elements[i] = element;
      last.markups[i] = markup;
      replaced += 1;
    });
    return replaced;
  }
  container.innerHTML = markups.join('');
  memo.set(container, { markups: [...markups], elements: [...container.children] });
  return markups.length;
}

// A full rewrite, for comparison and for views that change as a whole.
export function rewriteChildren(container, markups) {
  container.innerHTML = markups.join('');
  memo.set(container, { markups: [...markups], elements: [...container.children] });
}

export function forget(container) {
  memo.delete(container);
}
