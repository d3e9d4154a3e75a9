// Reading the edge's menu import answer for a person: rows in groups (what
// cannot be imported first, then what is added, what changes and what stays),
// each change as "Price: ₹320 → ₹330".

const GROUPS = [
  { action: 'error', title: 'Errors' },
  { action: 'create', title: 'New dishes' },
  { action: 'update', title: 'Changes' },
  { action: 'unchanged', title: 'Unchanged' },
];

const FIELD_LABELS = {
  category: 'Category', name: 'Name', price: 'Price', dietary: 'Dietary', description: 'Description',
  available: 'Available', tax_rate: 'Tax rate', hsn_sac: 'HSN/SAC',
};

const MAX_SHOWN_CHARS = 60;

const isRow = (row) => row !== null && typeof row === 'object';
const lineOf = (row) => (Number.isSafeInteger(row.line) ? row.line : 0);

/** The answer's rows as [{ action, title, rows }] in reading order, empty groups left out. */
export function importGroups(rows) {
  const list = (Array.isArray(rows) ? rows : []).filter(isRow);
  return GROUPS
    .map((group) => ({ ...group, rows: list.filter((row) => row.action === group.action).sort((a, b) => lineOf(a) - lineOf(b)) }))
    .filter((group) => group.rows.length > 0);
}

function shown(field, value) {
  const text = typeof value === 'string' ? value : '';
  if (text === '') return '(empty)';
  if (field === 'price') return `₹${text}`;
  return text.length > MAX_SHOWN_CHARS ? `${text.slice(0, MAX_SHOWN_CHARS - 1)}…` : text;
}

/** One change of a row as a line of text, or '' for something that is no change. */
export function changeText(change) {
  if (!isRow(change) || typeof change.field !== 'string') return '';
  const label = FIELD_LABELS[change.field] ?? change.field;
  return `${label}: ${shown(change.field, change.from)} → ${shown(change.field, change.to)}`;
}

/** The error rows as "Line 4 · Free Papad: Enter a price above zero.", in line order. */
export function errorLines(rows) {
  return (Array.isArray(rows) ? rows : []).filter((row) => isRow(row) && row.action === 'error')
    .sort((a, b) => lineOf(a) - lineOf(b))
    .map((row) => `Line ${lineOf(row)}${row.name ? ` · ${row.name}` : ''}: ${row.message || 'This row cannot be imported.'}`);
}
