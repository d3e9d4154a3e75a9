// Rules of several outlets: the outlet fields, the request bodies of outlet
// administration, menu copy and stock transfers, and the consolidated report's
// path and rows. Pure: no page, no network.

export const MAX_REPORT_DAYS = 93;

const CONTROL = /\p{Cc}/u;
const DAY = /^\d{4}-\d{2}-\d{2}$/;
const GSTIN = /^[0-9]{2}[A-Z0-9]{10}[0-9A-Z]Z[0-9A-Z]$/;
const FIELDS = ['name', 'timezone', 'address', 'gstin', 'fssai_number'];
const DAY_MS = 86_400_000;

const codePoints = (text) => [...text].length;

function bounded(value, label, max, required) {
  const text = String(value ?? '').trim();
  if (required && text === '') throw new Error(`${label} is required.`);
  if (codePoints(text) > max || CONTROL.test(text)) {
    throw new Error(`${label} must be at most ${max} characters without control characters.`);
  }
  return text;
}

function knownTimezone(zone) {
  try {
    new Intl.DateTimeFormat('en-IN', { timeZone: zone });
    return true;
  } catch {
    return false;
  }
}

const RULES = {
  name: (value) => bounded(value, 'Outlet name', 80, true),
  timezone: (value) => {
    const zone = bounded(value, 'Timezone', 64, true);
    if (!knownTimezone(zone)) throw new Error('Choose a valid timezone such as Asia/Kolkata.');
    return zone;
  },
  address: (value) => bounded(value, 'Address', 240, false),
  gstin: (value) => {
    const gstin = String(value ?? '').trim().toUpperCase();
    if (gstin !== '' && !GSTIN.test(gstin)) throw new Error('GSTIN must be a 15-character GST number.');
    return gstin;
  },
  fssai_number: (value) => {
    const digits = String(value ?? '').replace(/\s+/gu, '');
    if (digits !== '' && !/^\d{14}$/u.test(digits)) throw new Error('The FSSAI number has 14 digits.');
    return digits;
  },
};

/** The normalised outlet fields, validated in order; `partial` checks only those present. */
export function outletFields(input, { partial = false } = {}) {
  const out = {};
  for (const field of FIELDS) {
    if (partial && !(field in (input ?? {}))) continue;
    out[field] = RULES[field](input?.[field]);
  }
  return out;
}

export function outletCreateBody(input) {
  return outletFields(input);
}

/** Only the fields that differ from the current record; "Nothing changed." when none do. */
export function outletPatchBody(current, input) {
  const merged = { ...Object.fromEntries(FIELDS.map((f) => [f, current?.[f] ?? ''])), ...input };
  const fields = outletFields(merged);
  const body = {};
  for (const field of FIELDS) {
    if (fields[field] !== String(current?.[field] ?? '')) body[field] = fields[field];
  }
  if (typeof input?.active === 'boolean' && input.active !== Boolean(current?.active)) body.active = input.active;
  if (Object.keys(body).length === 0) throw new Error('Nothing changed.');
  return body;
}

/** Neither the outlet in use nor the last active outlet may be deactivated. */
export function canDeactivate(outlet, currentId, list) {
  if (!outlet?.active || outlet.id === currentId) return false;
  return (list ?? []).filter((o) => o?.active).length > 1;
}

export function menuCopyBody(sourceId, targetId, { includeRecipes = false, resetOverrides = false } = {}) {
  if (!sourceId || !targetId) throw new Error('Choose a source and a target outlet.');
  if (sourceId === targetId) throw new Error('Choose two different outlets.');
  return {
    source_outlet_id: sourceId,
    target_outlet_id: targetId,
    include_recipes: includeRecipes === true,
    reset_overrides: resetOverrides === true,
  };
}

export function overrideLabels(item) {
  const link = item?.copy_link;
  if (!link) return [];
  const labels = [];
  if (link.price_overridden === true) labels.push('Outlet price');
  if (link.availability_overridden === true) labels.push('Outlet availability');
  return labels;
}

function dayMillis(day) {
  if (typeof day !== 'string' || !DAY.test(day)) return NaN;
  const ms = Date.parse(`${day}T00:00:00Z`);
  // Reject dates the platform rolls over, such as 2025-02-30.
  return Number.isFinite(ms) && new Date(ms).toISOString().slice(0, 10) === day ? ms : NaN;
}

export function consolidatedPath({ from, to, outletIds } = {}) {
  const start = dayMillis(from);
  const end = dayMillis(to);
  if (!Number.isFinite(start) || !Number.isFinite(end)) throw new Error('Choose valid from and to dates.');
  const span = Math.round((end - start) / DAY_MS);
  if (span < 0) throw new Error('The start date must be on or before the end date.');
  if (span >= MAX_REPORT_DAYS) throw new Error(`Choose a range of at most ${MAX_REPORT_DAYS} days.`);
  const query = new URLSearchParams({ from, to });
  const ids = [...new Set((outletIds ?? []).filter((id) => typeof id === 'string' && id !== ''))];
  if (ids.length > 0) query.set('outlet_ids', ids.join(','));
  return `/reports/consolidated?${query}`;
}

/** The day `days` after `day` on the UTC calendar. */
export function shiftDay(day, days) {
  const ms = dayMillis(day);
  if (!Number.isFinite(ms) || !Number.isSafeInteger(days)) throw new Error('Choose a valid date.');
  return new Date(ms + days * DAY_MS).toISOString().slice(0, 10);
}

export function consolidatedRows(report) {
  if (!Array.isArray(report?.outlets) || !Array.isArray(report?.top_items) || !Number.isSafeInteger(report?.order_count)) {
    throw new Error('The consolidated report was incomplete.');
  }
  const largest = Math.max(0, ...report.outlets.map((o) => (Number.isSafeInteger(o?.gross_minor) ? o.gross_minor : 0)));
  return report.outlets.map((o) => ({
    id: o.outlet_id,
    name: o.outlet_name,
    orders: o.order_count,
    gross: o.gross_minor,
    net: o.net_minor,
    average: o.average_bill_minor,
    share: `${((o.share_of_gross_bp ?? 0) / 100).toFixed(1)}%`,
    bar: largest > 0 ? Math.round((o.gross_minor * 100) / largest) : 0,
    open: o.open_count,
  }));
}

export function transferBody({ toOutletId, ingredientId, quantity, reason } = {}, currentOutletId) {
  if (!toOutletId || toOutletId === currentOutletId) throw new Error('Choose another outlet to receive the stock.');
  if (!ingredientId) throw new Error('Choose an ingredient.');
  if (!Number.isSafeInteger(quantity) || quantity <= 0) throw new Error('Enter a positive quantity.');
  const text = String(reason ?? '').trim();
  if (text === '') throw new Error('Reason is required.');
  if (codePoints(text) > 500 || CONTROL.test(text)) {
    throw new Error('Reason must be at most 500 characters without control characters.');
  }
  return { to_outlet_id: toOutletId, ingredient_id: ingredientId, quantity_base_micros: quantity, reason: text };
}
