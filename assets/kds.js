// Kitchen rules shared by the staff app. Pure: no page, no network.

// Which surface (mode) and first view a signed-in role gets for a path.
export function staffSurface(role, path, defaultSurface = 'pos') {
  const where = String(path ?? '');
  let mode = 'pos';
  if (role === 'kitchen') mode = 'kitchen';
  else if (role === 'captain' || where.startsWith('/captain')
    || (where === '/' && defaultSurface === 'captain')) mode = 'captain';
  let view = mode === 'captain' ? 'tables' : 'counter';
  if (mode === 'kitchen' || where.startsWith('/kitchen')) view = 'kitchen';
  return { mode, view };
}

// Before sign-in the path alone picks the surface; it only sets the greeting.
export function signedOutMode(path, defaultSurface = 'pos') {
  const where = String(path ?? '');
  if (where.startsWith('/captain')) return 'captain';
  if (where.startsWith('/kitchen')) return 'kitchen';
  if (where === '/' && defaultSurface === 'captain') return 'captain';
  return 'pos';
}

// The location that belongs to a surface and view.
export function surfacePath(mode, view) {
  if (view === 'kitchen') return '/kitchen';
  return mode === 'captain' ? '/captain' : '/pos';
}

// ---- courses and preparation entries of order lines ----

/** The kitchen courses, in service order. */
export const KDS_COURSES = Object.freeze(['starter', 'main', 'side', 'dessert', 'drink']);

const COURSE_LABELS = Object.freeze({
  starter: 'Starter', main: 'Main', side: 'Side', dessert: 'Dessert', drink: 'Drink',
});

/** A course's readable name; '' for anything that is not a course. */
export function courseLabel(course) {
  return Object.hasOwn(COURSE_LABELS, course) ? COURSE_LABELS[course] : '';
}

export const MAX_PREPARATION_REQUESTS = 20;
export const MAX_PREPARATION_REQUEST_LENGTH = 120;
export const MAX_ALLERGEN_NOTE_LENGTH = 1000;

const COURSE_MESSAGE = 'Choose a valid course';
const MODIFIERS_MESSAGE = 'Use up to 20 preparation requests per item, each 1–120 characters';
const ALLERGEN_MESSAGE = 'Keep allergen notes under 1,000 characters';

const isSet = (value) => value !== undefined && value !== null && value !== '';

/** The preparation requests typed one per line: trimmed, blank lines dropped. */
export function modifiersFromText(text) {
  return String(text ?? '').split(/\r\n|\r|\n/).map((piece) => piece.trim()).filter(Boolean);
}

function checkedModifiers(modifiers) {
  if (!isSet(modifiers)) return [];
  if (!Array.isArray(modifiers) || modifiers.length > MAX_PREPARATION_REQUESTS) throw new Error(MODIFIERS_MESSAGE);
  return modifiers.map((entry) => {
    // String length counts UTF-16 code units, as the page's text inputs do.
    const text = typeof entry === 'string' ? entry.trim() : '';
    if (!text || text.length > MAX_PREPARATION_REQUEST_LENGTH) throw new Error(MODIFIERS_MESSAGE);
    return text;
  });
}

/**
 * The order body's `items` from cart lines, with each line's course,
 * preparation requests, allergen note and chosen option IDs; throws the
 * first broken rule. Keys, names and prices never go: the server prices.
 */
export function preparationPayload(lines) {
  return lines.map((line) => {
    if (isSet(line.course) && !KDS_COURSES.includes(line.course)) throw new Error(COURSE_MESSAGE);
    const modifiers = checkedModifiers(line.modifiers);
    const allergen = typeof line.allergen_notes === 'string' ? line.allergen_notes : '';
    if (allergen.length > MAX_ALLERGEN_NOTE_LENGTH) throw new Error(ALLERGEN_MESSAGE);
    const item = { menu_item_id: line.menu_item_id, quantity: line.quantity, notes: line.notes ?? '' };
    if (isSet(line.course)) item.course = line.course;
    if (modifiers.length) item.modifiers = modifiers;
    if (allergen.trim()) item.allergen_notes = allergen;
    if (Array.isArray(line.options) && line.options.length) item.options = line.options.map((option) => option.id);
    return item;
  });
}
