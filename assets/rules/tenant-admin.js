// Rules of the owner's administration page: who may use it, the overview and
// catalogue models it shows, and the bodies of its menu and table writes.
// Pure: no page, no network, no shared state.
import { money, parseMoney } from './core.js';

const ROLES = Object.freeze(['owner', 'manager', 'cashier', 'captain', 'kitchen']);
const DIETARY = Object.freeze(['', 'veg', 'vegan', 'nonveg']);
const AUDITED = /^(menu|table)\./;
const MAX_EVENTS = 20;
const MAX_PRICE_MINOR = 10_000_000;

export function adminRoles() {
  return ROLES;
}

export function isOwnerSession(session) {
  return session?.user?.role === 'owner'
    && typeof session?.token === 'string' && session.token.length >= 32
    && Array.isArray(session?.outlets) && session.outlets.length > 0;
}

/** "₹1,23,456.78": minor units in the currency's en-IN format; throws for anything but a safe integer. */
export function formatAdminMoney(minor, currency = 'INR') {
  if (!Number.isSafeInteger(minor)) throw new Error('Money must be an integer minor-unit amount');
  return money(minor, currency);
}

const isCount = (value) => Number.isSafeInteger(value) && value >= 0;
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const text = (value) => (typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value));

function counts(source, names, message) {
  const out = {};
  for (const name of names) {
    if (!isCount(source[name])) throw new Error(message);
    out[name] = source[name];
  }
  return Object.freeze(out);
}

/** The model of GET /admin/overview; throws when it is incomplete or a count is wrong. */
export function adminOverviewModel(answer) {
  const members = ['tenant', 'brand', 'current_outlet', 'staff', 'menu', 'tables'];
  if (!isObject(answer) || members.some((m) => !isObject(answer[m])) || !Array.isArray(answer.accessible_outlets)
      || !isObject(answer.staff.by_role)) {
    throw new Error('Admin overview is incomplete');
  }
  const invalid = 'Admin overview contains an invalid count';
  const byRole = {};
  for (const role of ROLES) {
    const n = answer.staff.by_role[role] ?? 0;
    if (!isCount(n)) throw new Error('Admin overview contains an invalid role count');
    byRole[role] = n;
  }
  return Object.freeze({
    tenant: Object.freeze({ slug: text(answer.tenant.slug) }),
    brand: Object.freeze({
      name: text(answer.brand.name),
      primaryColor: text(answer.brand.primary_color),
      currency: text(answer.brand.currency) || 'INR',
    }),
    outlet: Object.freeze({ name: text(answer.current_outlet.name), timezone: text(answer.current_outlet.timezone) }),
    accessibleOutlets: answer.accessible_outlets.length,
    staff: Object.freeze({ ...counts(answer.staff, ['assigned', 'active'], invalid), byRole: Object.freeze(byRole) }),
    menu: counts(answer.menu, ['items', 'available', 'categories'], invalid),
    tables: counts(answer.tables, ['tables', 'occupied', 'outstanding_orders', 'outstanding_total_minor'], invalid),
  });
}

function menuItem(item) {
  if (typeof item?.id !== 'string' || item.id === '' || !Number.isSafeInteger(item.price_minor) || item.price_minor < 1
      || typeof item.available !== 'boolean') {
    throw new Error('Menu data is invalid');
  }
  return Object.freeze({
    id: item.id,
    name: text(item.name),
    category: text(item.category),
    description: text(item.description),
    price_minor: item.price_minor,
    dietary: DIETARY.includes(item.dietary) ? item.dietary : '',
    available: item.available,
    manual_available: typeof item.manual_available === 'boolean' ? item.manual_available : item.available,
  });
}

// Only the fields the page shows: a guest link or token never enters it.
function table(record) {
  if (typeof record?.id !== 'string' || record.id === '' || !Number.isInteger(record.number)
      || !Number.isInteger(record.seats) || !Number.isInteger(record.open_order_count)
      || !Number.isSafeInteger(record.open_total_minor)) {
    throw new Error('Table data is invalid');
  }
  return Object.freeze({
    id: record.id,
    number: record.number,
    label: text(record.label),
    seats: record.seats,
    status: record.status === 'occupied' ? 'occupied' : 'available',
    open_total_minor: record.open_total_minor,
    open_order_count: record.open_order_count,
  });
}

const collator = new Intl.Collator();

/** The model of GET /menu, /tables and /audit together; throws when any cannot be trusted. */
export function adminCatalogModel(menu, tables, audit) {
  if (!Array.isArray(menu?.items) || !Array.isArray(tables?.tables) || !Array.isArray(audit?.events)) {
    throw new Error('Administration data is incomplete');
  }
  const items = menu.items.map(menuItem);
  const byCategory = new Map();
  for (const item of items) {
    const entry = byCategory.get(item.category) ?? { name: item.category, items: 0, available: 0 };
    entry.items += 1;
    if (item.available) entry.available += 1;
    byCategory.set(item.category, entry);
  }
  const categories = [...byCategory.values()]
    .sort((a, b) => collator.compare(a.name, b.name))
    .map((c) => Object.freeze(c));
  const events = audit.events
    .filter((e) => AUDITED.test(text(e?.action)))
    .slice(0, MAX_EVENTS)
    .map((e) => Object.freeze({
      id: text(e.id), action: text(e.action), entity_id: text(e.entity_id), created_at: text(e.created_at),
      detail: text(e.detail),
    }));
  return Object.freeze({
    items: Object.freeze(items),
    tables: Object.freeze(tables.tables.map(table)),
    events: Object.freeze(events),
    categories: Object.freeze(categories),
  });
}

// Tab and line breaks are text; every other control character is refused.
const badControl = (text) => [...text].some((c) => (c.charCodeAt(0) < 0x20 && !'\t\n\r'.includes(c)) || c === '\u007f');

function bounded(value, label, min, max) {
  const trimmed = String(value ?? '').trim();
  if (trimmed.length < min || [...trimmed].length > max || badControl(trimmed)) {
    throw new Error(`${label} is invalid`);
  }
  return trimmed;
}

/** The body of POST /menu and PATCH /menu/{id}; throws with the message to show. */
export function adminMenuWriteBody(values) {
  const v = values ?? {};
  const dietary = String(v.dietary ?? '');
  if (!DIETARY.includes(dietary)) throw new Error('Dietary category is invalid');
  const price = parseMoney(v.price ?? '');
  if (price < 1 || price > MAX_PRICE_MINOR) throw new Error('Price must be between ₹0.01 and ₹100,000.00');
  return Object.freeze({
    name: bounded(v.name, 'Item name', 1, 120),
    category: bounded(v.category, 'Category', 1, 80),
    description: bounded(v.description, 'Description', 0, 500),
    price_minor: price,
    dietary,
    available: v.available === true,
  });
}

/** The body of POST /tables and PATCH /tables/{id}; throws with the message to show. */
export function adminTableWriteBody(values) {
  const v = values ?? {};
  const number = Number(v.number);
  if (String(v.number ?? '').trim() === '' || !Number.isInteger(number) || number < 1 || number > 9999) {
    throw new Error('Table number must be from 1 to 9999');
  }
  const seats = Number(v.seats);
  if (String(v.seats ?? '').trim() === '' || !Number.isInteger(seats) || seats < 1 || seats > 50) {
    throw new Error('Seats must be from 1 to 50');
  }
  return Object.freeze({ number, label: bounded(v.label, 'Table label', 1, 80), seats });
}
