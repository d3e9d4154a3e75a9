// Regions of the page: a region is built again only when one of its inputs
// differs (Object.is) from its last build, and a rebuilt node takes its
// predecessor's place, so the parent and the rest of the page stay as they
// are (with their focus, caret and scroll). A parent region is drawn after
// its children and may keep empty inputs: its children replace themselves
// inside it. Inputs null: built on every render.
const drawn = new Map();

function same(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (!Object.is(a[i], b[i])) return false;
  return true;
}

export function region(key, inputs, build) {
  const last = drawn.get(key);
  if (last && same(last.inputs, inputs)) return last.node;
  // A region that shows nothing holds its place with an empty text node.
  const node = build() ?? document.createTextNode('');
  drawn.set(key, { inputs, node });
  if (last && last.node !== node && last.node.parentNode) last.node.replaceWith(node);
  return node;
}

// The children of a kept element, by key: a child whose key is still listed
// keeps its node (and its place, unless the order changed); only new keys
// are built and only left-over nodes go. entries: [key, build] pairs.
const keptChildren = new WeakMap();

export function keyedChildren(parent, entries) {
  const before = keptChildren.get(parent) ?? new Map();
  const after = new Map();
  let cursor = parent.firstChild;
  for (const [key, build] of entries) {
    const node = before.get(key) ?? build();
    after.set(key, node);
    if (node === cursor) cursor = cursor.nextSibling;
    else parent.insertBefore(node, cursor);
  }
  while (cursor) {
    const next = cursor.nextSibling;
    cursor.remove();
    cursor = next;
  }
  keptChildren.set(parent, after);
  return parent;
}

// A short key of a record's whole content, made once per record (reads
// replace records, they never change one in place). Equal content gets the
// same key; a key is never given to other content, even after the table of
// contents seen is emptied.
const contentKeys = new WeakMap();
const contentIds = new Map();
let lastId = 0;

export function contentKey(record) {
  let key = contentKeys.get(record);
  if (key === undefined) {
    const text = JSON.stringify(record);
    key = contentIds.get(text);
    if (key === undefined) {
      if (contentIds.size >= 100000) contentIds.clear();
      lastId += 1;
      key = `#${lastId}`;
      contentIds.set(text, key);
    }
    contentKeys.set(record, key);
  }
  return key;
}
