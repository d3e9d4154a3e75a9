// Readers for the records the edge sends and every screen shares: session,
// roles, menu item, table, order with its lines, payments, service token and
// bill block. The server is the authority for every value; these readers only
// apply the client's defaults and checks, and keep frozen copies of the
// allow-listed fields of records held for later. Missing fields never make a
// reader throw. Amounts are kept as sent, never invented: a screen tests them
// with trustedMinor before showing or using one.

/** Brand colour when the tenant has no valid one. */
export const DEFAULT_BRAND_COLOR = '#226b5e';
/** Brand name when there is no tenant or it has none. */
export const DEFAULT_BRAND_NAME = 'Tabrix';
/** Currency when the tenant names none. */
export const DEFAULT_CURRENCY = 'INR';

/** The five staff roles. */
export const ROLES = Object.freeze(['owner', 'manager', 'cashier', 'captain', 'kitchen']);

/** Order statuses of the front-of-house lifecycle. */
export const ORDER_STATUSES = Object.freeze(['new', 'accepted', 'preparing', 'ready', 'served', 'cancelled']);

/** Order line courses. */
export const COURSES = Object.freeze(['starter', 'main', 'side', 'dessert', 'drink']);

const ALL = ROLES;
const STAFF = ['owner', 'manager', 'cashier', 'captain'];
const TILL = ['owner', 'manager', 'cashier'];
const MANAGERS = ['owner', 'manager'];

/**
 * What each role may do on the front of house; the server decides in every
 * case, the client only hides or disables.
 */
export const ROLE_CAPABILITIES = Object.freeze({
  frontOfHouse: Object.freeze(STAFF), // counter, tables and orders views
  kitchenViews: Object.freeze(ALL), // kitchen queue and supplies views
  settle: Object.freeze(TILL), // settle, collect balances, print receipts (pos surface only)
  collectToken: Object.freeze(STAFF), // mark a token order collected
  cancelTicket: Object.freeze(STAFF),
  cashShift: Object.freeze(TILL),
  kitchenActions: Object.freeze(['owner', 'manager', 'kitchen']), // start, bump, recall
  manageWorkspace: Object.freeze(MANAGERS), // settings, kitchen configuration, option groups, insights, inventory management
  administerStaff: Object.freeze(['owner']), // staff and outlet management
});

/** True when the role may use the named capability of ROLE_CAPABILITIES. */
export function can(role, capability) {
  return Object.hasOwn(ROLE_CAPABILITIES, capability) && ROLE_CAPABILITIES[capability].includes(role);
}

/** True for one of the five roles. */
export function isRole(value) {
  return ROLES.includes(value);
}

const text = (value, fallback = '') => (typeof value === 'string' ? value : fallback);
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const safeInteger = (value, fallback = 0) => (Number.isSafeInteger(value) ? value : fallback);

/** A value when it is a safe integer, else null (bill amounts are trusted only then). */
export function trustedMinor(value) {
  return Number.isSafeInteger(value) ? value : null;
}

// ---- session and brand ----

/** The tenant's brand colour when it is "#" and six hex digits, else the default. */
export function brandColor(tenant) {
  const color = tenant?.primary_color;
  return typeof color === 'string' && /^#[0-9a-f]{6}$/i.test(color) ? color : DEFAULT_BRAND_COLOR;
}

/** The tenant's brand name, "Tabrix" without one. */
export function brandName(tenant) {
  const name = tenant?.brand_name;
  return typeof name === 'string' && name !== '' ? name : DEFAULT_BRAND_NAME;
}

/** Document title for a tenant: brand name, a middle dot, and where the page is. */
export function brandTitle(tenant, guestTable = false) {
  return `${brandName(tenant)} · ${guestTable ? 'At your table' : 'Workspace'}`;
}

/** The tenant's currency code, "INR" when missing. */
export function tenantCurrency(tenant) {
  const code = tenant?.currency;
  // Only a three-letter code reaches the formatter, which throws for anything else.
  return typeof code === 'string' && /^[A-Za-z]{3}$/.test(code) ? code.toUpperCase() : DEFAULT_CURRENCY;
}

/** The avatar letter: the user's first character, "T" for an empty name. */
export function avatarLetter(user) {
  const name = text(user?.name).trim();
  return name ? Array.from(name)[0].toUpperCase() : DEFAULT_BRAND_NAME[0];
}

function tenantRecord(tenant) {
  const source = isObject(tenant) ? tenant : {};
  const record = {
    id: text(source.id),
    slug: text(source.slug),
    // Kept as sent so that the brand form shows what is stored; brandName and
    // brandColor apply the defaults where they are used.
    brand_name: text(source.brand_name),
    primary_color: text(source.primary_color),
    currency: tenantCurrency(source),
  };
  if (typeof source.logo_url === 'string' && source.logo_url !== '') record.logo_url = source.logo_url;
  return Object.freeze(record);
}

function outletRecord(outlet) {
  const source = isObject(outlet) ? outlet : {};
  return Object.freeze({ id: text(source.id), name: text(source.name), timezone: text(source.timezone) });
}

function outletList(outlets) {
  return Object.freeze(Array.isArray(outlets) ? outlets.filter(isObject).map(outletRecord) : []);
}

/** Frozen copy of a sign-in or `GET /session` answer with the client's defaults. */
export function sessionRecord(answer) {
  const source = isObject(answer) ? answer : {};
  const user = isObject(source.user) ? source.user : {};
  return Object.freeze({
    token: text(source.token),
    user: Object.freeze({ id: text(user.id), name: text(user.name), role: text(user.role) }),
    tenant: tenantRecord(source.tenant),
    outlets: outletList(source.outlets),
  });
}

/** The held session with its tenant replaced (after a brand change). */
export function withTenant(session, tenant) {
  return Object.freeze({ ...session, tenant: tenantRecord(tenant) });
}

/**
 * The held session with the outlet list of a fresh `GET /session` answer,
 * taken only when the answer is for the same user and lists outlets.
 */
export function withOutlets(session, answer) {
  if (!isObject(answer) || !isObject(answer.user) || answer.user.id !== session.user.id) return session;
  if (!Array.isArray(answer.outlets)) return session;
  return Object.freeze({ ...session, outlets: outletList(answer.outlets) });
}

/** The outlet of the session with that id, or undefined. */
export function sessionOutlet(session, outletId) {
  return session?.outlets?.find((outlet) => outlet.id === outletId);
}

// ---- menu item ----

/** Frozen copy of a menu item with its client defaults. */
export function menuItemRecord(item) {
  const source = isObject(item) ? item : {};
  const record = {
    id: text(source.id),
    name: text(source.name),
    category: text(source.category),
    description: text(source.description),
    // Kept as sent: a dish without a safe-integer price is refused only when totalled.
    price_minor: source.price_minor,
    dietary: text(source.dietary),
    dietary_labels: Object.freeze(dietaryLabels(source)),
    available: source.available === true,
    inventory_tracked: source.inventory_tracked === true,
    inventory_available: source.inventory_available === true,
    low_stock: source.low_stock === true,
    option_groups: Object.freeze(Array.isArray(source.option_groups) ? source.option_groups.map(deepFreezeCopy) : []),
  };
  if (typeof source.image_url === 'string' && source.image_url !== '') record.image_url = source.image_url;
  if (typeof source.manual_available === 'boolean') record.manual_available = source.manual_available;
  if (isObject(source.copy_link)) {
    record.copy_link = Object.freeze({
      price_overridden: source.copy_link.price_overridden === true,
      availability_overridden: source.copy_link.availability_overridden === true,
      ...(Number.isSafeInteger(source.copy_link.source_price_minor) ? { source_price_minor: source.copy_link.source_price_minor } : {}),
    });
  }
  const servings = servingsLeft(source);
  if (servings !== null) record.max_servings = servings;
  return Object.freeze(record);
}

/** Whether a dish can be ordered: `available` exactly true and, with stock tracking, `inventory_available` too. */
export function isAvailable(item) {
  if (item?.available !== true) return false;
  return item.inventory_tracked !== true || item.inventory_available === true;
}

/** True when stock tracking applies and the dish is low. */
export function isLowStock(item) {
  return item?.inventory_tracked === true && item.low_stock === true;
}

/** Servings left under stock tracking, or null when not tracked or not a safe integer ≥ 0. */
export function servingsLeft(item) {
  if (item?.inventory_tracked !== true) return null;
  const servings = item.max_servings;
  return Number.isSafeInteger(servings) && servings >= 0 ? servings : null;
}

/** Dietary mark: "nonveg" for any value containing "non", "veg", "vegan", or "" when unknown. */
export function dietaryKind(item) {
  const value = text(item?.dietary).toLowerCase();
  if (value.includes('non')) return 'nonveg';
  if (value === 'veg' || value === 'vegan') return value;
  return '';
}

/** The non-empty texts of `dietary_labels` when it is an array. */
export function dietaryLabels(item) {
  return Array.isArray(item?.dietary_labels)
    ? item.dietary_labels.filter((label) => typeof label === 'string' && label !== '')
    : [];
}

/** True when the dish has a non-empty list of option groups. */
export function hasOptionGroups(item) {
  return Array.isArray(item?.option_groups) && item.option_groups.length > 0;
}

/** Art letters for a dish without an image: first letters of its first two words. */
export function dishInitials(name) {
  return text(name)
    .trim()
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => Array.from(word)[0].toUpperCase())
    .join('');
}

/** Categories in order of first appearance in the menu. */
export function menuCategories(menu) {
  return [...new Set(menu.map((item) => text(item.category)).filter(Boolean))];
}

// ---- table ----

/** Frozen copy of a table. */
export function tableRecord(table) {
  const source = isObject(table) ? table : {};
  const record = {
    id: text(source.id),
    number: source.number,
    label: text(source.label),
    seats: safeInteger(source.seats),
    open_order_count: safeInteger(source.open_order_count),
    open_total_minor: source.open_total_minor,
  };
  if (typeof source.guest_token === 'string' && source.guest_token !== '') record.guest_token = source.guest_token;
  return Object.freeze(record);
}

/** A table is in service while it has open orders. */
export function inService(table) {
  return Number.isSafeInteger(table?.open_order_count) && table.open_order_count > 0;
}

/** A table number padded to two digits ("07"). */
export function tableNumberLabel(number) {
  return String(number ?? '').padStart(2, '0');
}

// ---- order ----

function lineRecord(line) {
  const source = isObject(line) ? line : {};
  const record = {
    id: text(source.id),
    menu_item_id: text(source.menu_item_id),
    name: text(source.name),
    quantity: safeInteger(source.quantity),
    notes: text(source.notes),
    total_minor: source.total_minor,
    unit_price_minor: source.unit_price_minor,
    station_id: text(source.station_id),
    station_name: text(source.station_name),
    modifiers: Object.freeze(Array.isArray(source.modifiers) ? source.modifiers.filter((m) => typeof m === 'string') : []),
    allergen_notes: text(source.allergen_notes),
    // Chosen options as the server priced them when the order was taken.
    options: Object.freeze(Array.isArray(source.options) ? source.options.filter(isObject).map(deepFreezeCopy) : []),
  };
  if (COURSES.includes(source.course)) record.course = source.course;
  return Object.freeze(record);
}

/** Frozen copy of a payment with its defaults (tendered = amount, change = 0 when missing). */
export function paymentRecord(payment) {
  const source = isObject(payment) ? payment : {};
  const amount = source.amount_minor;
  const record = {
    id: text(source.id),
    method: text(source.method),
    amount_minor: amount,
    tendered_minor: Number.isSafeInteger(source.tendered_minor) ? source.tendered_minor : amount,
    change_minor: safeInteger(source.change_minor),
    reference: text(source.reference),
    void_reason: text(source.void_reason),
  };
  if (typeof source.voided_at === 'string' && source.voided_at !== '') record.voided_at = source.voided_at;
  return Object.freeze(record);
}

/** True for a payment that was voided. */
export function isVoided(payment) {
  return typeof payment?.voided_at === 'string' && payment.voided_at !== '';
}

/** A service block's token number when it is an integer ≥ 1, else null. */
export function tokenNumber(service) {
  const number = service?.token_number;
  return Number.isSafeInteger(number) && number >= 1 ? number : null;
}

function serviceRecord(service) {
  const record = {
    type: text(service.type),
    point: text(service.point),
    ready: service.ready === true,
  };
  const number = tokenNumber(service);
  if (number !== null) record.token_number = number;
  if (typeof service.collected_at === 'string' && service.collected_at !== '') record.collected_at = service.collected_at;
  return Object.freeze(record);
}

/** Frozen copy of an order with its lines, payments, service token and bill block. */
export function orderRecord(order) {
  const source = isObject(order) ? order : {};
  const record = {
    id: text(source.id),
    number: source.number === undefined || source.number === null ? '' : String(source.number),
    table_id: text(source.table_id),
    table_label: text(source.table_label),
    source: text(source.source),
    status: text(source.status),
    payment_status: text(source.payment_status),
    notes: text(source.notes),
    version: source.version,
    created_at: text(source.created_at),
    updated_at: text(source.updated_at),
    subtotal_minor: source.subtotal_minor,
    total_minor: source.total_minor,
    items: Object.freeze(Array.isArray(source.items) ? source.items.filter(isObject).map(lineRecord) : []),
    payments: Object.freeze(Array.isArray(source.payments) ? source.payments.filter(isObject).map(paymentRecord) : []),
  };
  if (typeof source.guest_name === 'string' && source.guest_name !== '') record.guest_name = source.guest_name;
  // The bill block is the server's; it is kept whole (frozen) for bill presentation and corrections.
  if (isObject(source.billing)) record.billing = deepFreezeCopy(source.billing);
  if (typeof source.invoice_number === 'string' && source.invoice_number !== '') record.invoice_number = source.invoice_number;
  if (isObject(source.service)) record.service = serviceRecord(source.service);
  const external = externalOrderId(source);
  if (external) record.external_order_id = external;
  return Object.freeze(record);
}

/** The delivery platform's order id, from `aggregator.external_order_id` or `external_order_id`. */
export function externalOrderId(order) {
  return text(order?.aggregator?.external_order_id) || text(order?.external_order_id);
}

/** True when a token order may be handed over: ready, or served. */
export function readyForCollection(order) {
  return order?.service?.ready === true || order?.status === 'ready' || order?.status === 'served';
}

/**
 * Whether the bill of an open order may be settled now: once the food is
 * ready or served, and at once for a token order, which is paid first.
 */
export function settlementOffered(order) {
  if (!order || order.status === 'cancelled' || order.payment_status === 'paid') return false;
  return order.status === 'ready' || order.status === 'served' || Boolean(order.service);
}

/** True once a token order was handed over. */
export function isCollected(order) {
  return typeof order?.service?.collected_at === 'string' && order.service.collected_at !== '';
}

/** True for an order status from which staff may still cancel (before serving). */
export function cancellableStatus(status) {
  return status === 'new' || status === 'accepted' || status === 'preparing' || status === 'ready';
}

/** A frozen deep copy of JSON data (objects, arrays and primitives only). */
export function deepFreezeCopy(value) {
  if (Array.isArray(value)) return Object.freeze(value.map(deepFreezeCopy));
  if (isObject(value)) {
    const copy = {};
    for (const [key, entry] of Object.entries(value)) copy[key] = deepFreezeCopy(entry);
    return Object.freeze(copy);
  }
  return value;
}
