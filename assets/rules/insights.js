// Insights: the rules behind the owner's four views (dish costing, reorder,
// food cost against budget, wastage) and the content of their PDF reports.
// Every figure comes from the edge; this module only formats, validates,
// groups and lays out.

import { readable, counted } from './core.js';
import { parseUnitQuantity } from './inventory.js';
import { sortRows, sumOf, totalsRow } from './data-table.js';

export const INSIGHT_ROLES = Object.freeze(['owner', 'manager']);
export const INSIGHT_TABS = Object.freeze([
  Object.freeze({ id: 'costing', label: 'Dish costing' }),
  Object.freeze({ id: 'reorder', label: 'Reorder list' }),
  Object.freeze({ id: 'budget', label: 'Budget & food cost' }),
  Object.freeze({ id: 'wastage', label: 'Wastage' }),
]);
export const INGREDIENT_CATEGORIES = Object.freeze([
  'vegetables', 'fruits', 'dairy', 'groceries', 'spices', 'beverages',
  'bakery', 'frozen', 'packaging', 'gas', 'cleaning', 'other',
]);
export const MENU_CLASSES = Object.freeze([
  Object.freeze({ id: 'star', label: 'Stars', advice: 'Popular and profitable. Keep the recipe and plating consistent; feature them.' }),
  Object.freeze({ id: 'plowhorse', label: 'Plowhorses', advice: 'Popular, thin margin. Trim portion cost or nudge the price.' }),
  Object.freeze({ id: 'puzzle', label: 'Puzzles', advice: 'Profitable, rarely ordered. Rename, reposition or have staff recommend them.' }),
  Object.freeze({ id: 'dog', label: 'Dogs', advice: 'Low sales and low margin. Rework or remove to simplify prep and stock.' }),
]);
export const WASTE_REASONS = Object.freeze(['Expired', 'Spoiled', 'Overcooked', 'Plate return', 'Spilled', 'Staff meal', 'Other']);
export const DEFAULT_TARGET_BP = 3000;
const DUE = new Set(['order_now', 'order_soon']);
const PRICE_MESSAGE = 'Enter a price in rupees, up to 2 decimals.';
const REPORT_TITLES = { costing: 'Dish costing report', reorder: 'Reorder list', budget: 'Budget & food cost report', wastage: 'Wastage report' };
const REPORT_PARTS = { costing: 'dish-costing', reorder: 'reorder', budget: 'food-cost', wastage: 'wastage' };

export function canSeeInsights(role) {
  return INSIGHT_ROLES.includes(role);
}

export function percent(bp) {
  if (typeof bp !== 'number' || !Number.isFinite(bp)) return '\u2014';
  const value = bp / 100;
  return `${Number.isInteger(value) ? value : value.toFixed(1)}%`;
}

export function costUnitLabel(baseUnit) {
  if (baseUnit === 'g') return 'kg';
  if (baseUnit === 'ml') return 'litre';
  return 'piece';
}

export function rupeesToMinor(value) {
  const text = String(value ?? '').trim().replace(/^\u20B9\s*/, '');
  const match = /^(0|[1-9]\d{0,7})(?:\.(\d{1,2}))?$/.exec(text);
  if (!match) throw new Error(PRICE_MESSAGE);
  return Number(match[1]) * 100 + Number((match[2] ?? '').padEnd(2, '0'));
}

export function minorToRupees(minor) {
  const whole = Math.trunc(minor / 100);
  const paise = Math.abs(minor % 100);
  return paise ? `${whole}.${String(paise).padStart(2, '0')}` : String(whole);
}

function wholeNumber(text, label, min, max) {
  const trimmed = String(text ?? '').trim();
  const value = trimmed === '' ? 0 : Number(trimmed);
  if (!Number.isInteger(value) || value < min || value > max) {
    throw new Error(`${label} must be a whole number from ${min} to ${max}.`);
  }
  return value;
}

// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001F\u007F-\u009F]/;

export function planBody({ category, cost, estimate, leadTime, parDays, shelfLife, vendor }) {
  if (!INGREDIENT_CATEGORIES.includes(category)) throw new Error('Choose a category.');
  const vendorText = String(vendor ?? '').trim();
  if ([...vendorText].length > 100 || CONTROL.test(vendorText)) throw new Error('Vendor must be 100 characters or fewer.');
  const costMinor = rupeesToMinor(cost);
  return Object.freeze({
    category,
    cost_minor: costMinor,
    cost_is_estimate: Boolean(estimate),
    lead_time_days: wholeNumber(leadTime, 'Lead time', 0, 60),
    par_days: wholeNumber(parDays, 'Days of stock to hold', 1, 90),
    shelf_life_days: wholeNumber(shelfLife, 'Shelf life', 0, 3650),
    vendor: vendorText,
  });
}

export function targetsBody({ targetPercent, monthlySales }) {
  const target = Number(String(targetPercent ?? '').trim() || NaN);
  if (!Number.isFinite(target) || target < 5 || target > 80) throw new Error('Target food cost must be between 5% and 80%.');
  const sales = String(monthlySales ?? '').trim();
  return Object.freeze({
    target_food_cost_bp: Math.round(target * 100),
    monthly_sales_target_minor: sales === '' ? 0 : rupeesToMinor(sales),
  });
}

const byRevenue = (a, b) => (b.revenue_minor ?? 0) - (a.revenue_minor ?? 0);

export function menuMatrix(dishes) {
  const matrix = { star: [], plowhorse: [], puzzle: [], dog: [] };
  for (const dish of dishes ?? []) {
    if (Object.hasOwn(matrix, dish.class)) matrix[dish.class].push(dish);
  }
  for (const list of Object.values(matrix)) list.sort(byRevenue);
  return matrix;
}

export function overTarget(dishes, targetBp) {
  return (dishes ?? [])
    .filter((dish) => dish.has_recipe && dish.food_cost_bp > targetBp)
    .sort((a, b) => b.food_cost_bp - a.food_cost_bp);
}

// Kitchen-friendly: 1.25 kg rather than 1250 g.
export function friendlyQuantity(micros, baseUnit) {
  if (typeof micros !== 'number' || !Number.isFinite(micros)) return '\u2014';
  let value = micros / 1_000_000;
  let unit = baseUnit === 'each' ? 'pcs' : baseUnit;
  if (baseUnit === 'g' && Math.abs(value) >= 1000) { value /= 1000; unit = 'kg'; }
  if (baseUnit === 'ml' && Math.abs(value) >= 1000) { value /= 1000; unit = 'l'; }
  const amount = Math.abs(value) >= 100 ? Math.round(value) : Math.round(value * 100) / 100;
  return `${Object.is(amount, -0) ? 0 : amount} ${unit}`;
}

export function daysLabel(days) {
  if (typeof days !== 'number' || !Number.isFinite(days) || days < 0) return '\u2014';
  if (days >= 99) return '99+ days';
  return `${days < 10 ? days.toFixed(1) : Math.round(days)} days`;
}

export function barHeights(values) {
  const list = values ?? [];
  const max = Math.max(0, ...list);
  return list.map((value) => (max === 0 ? 0 : Math.round((value / max) * 100)));
}

export function lineQuantityLabel(line) {
  if (line.purchase_unit === line.base_unit) return friendlyQuantity(line.suggested_base_micros, line.base_unit);
  return `${line.purchase_quantity} ${line.purchase_unit}`;
}

export function isDueLine(line) {
  return DUE.has(line?.status) && line.suggested_base_micros > 0;
}

export function reorderRequestBody(line) {
  if (!DUE.has(line?.status) || !(line.suggested_base_micros > 0)) throw new Error('This line has nothing to order.');
  const unit = String(line.purchase_unit ?? '').trim();
  if (!unit || [...unit].length > 31 || CONTROL.test(unit)) {
    throw new Error('Purchase unit is required and must be 31 characters or fewer.');
  }
  const quantity = unit === line.base_unit ? line.suggested_base_micros : parseUnitQuantity(String(line.purchase_quantity));
  const vendor = line.vendor ? ` \u00B7 vendor ${line.vendor}` : '';
  return Object.freeze({
    ingredient_id: line.ingredient_id,
    quantity_micros: quantity,
    unit,
    notes: `Smart reorder: ${line.status === 'order_now' ? 'order now' : 'order soon'}${vendor}`,
  });
}

const compare = (a, b) => a.localeCompare(b);

export function orderListText(lines, { outlet, date } = {}) {
  const due = (lines ?? []).filter(isDueLine);
  if (!due.length) return '';
  const groups = new Map();
  for (const line of due) {
    const vendor = line.vendor || 'Any supplier';
    if (!groups.has(vendor)) groups.set(vendor, []);
    groups.get(vendor).push(line);
  }
  const out = [`Order list${outlet ? ` \u00B7 ${outlet}` : ''}${date ? ` \u00B7 ${date}` : ''}`];
  for (const vendor of [...groups.keys()].sort(compare)) {
    out.push('', `${vendor}:`);
    for (const line of groups.get(vendor)) {
      out.push(`- ${line.name}: ${lineQuantityLabel(line)}${line.status === 'order_now' ? ' (urgent)' : ''}`);
    }
  }
  return out.join('\n');
}

// The edge's waste body from the insights dialog: the chosen reason is kept
// even when no note is given.
export function wasteBody({ quantity, reason, note }) {
  if (!WASTE_REASONS.includes(reason)) throw new Error('Choose a reason.');
  const text = String(note ?? '').trim();
  if ([...text].length > 200 || CONTROL.test(text)) throw new Error('Note must be 200 characters or fewer.');
  return Object.freeze({
    kind: 'waste',
    quantity_base_micros: parseUnitQuantity(quantity),
    reason: `${reason}: ${text || 'logged from insights'}`,
  });
}

const slugOf = (name) => String(name || 'tabrix').toLowerCase().normalize('NFKD')
  .replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '') || 'tabrix';
const periodPart = (period) => (typeof period === 'string' ? period
  : period.from === period.to ? period.from : `${period.from}-to-${period.to}`);

/** A tab's PDF: "masala-lane-food-cost-2026-12-01-to-2026-12-31.pdf"; `period` is { from, to } or a date. */
export function reportFilename(brandName, tab, period) {
  return `${slugOf(brandName)}-${REPORT_PARTS[tab] ?? 'insights'}-${periodPart(period)}.pdf`;
}

/** A table's CSV: "masala-lane-dish-costs-2026-12-01-to-2026-12-31.csv". */
export function tableFilename(brandName, table, period) {
  return `${slugOf(brandName)}-${table}-${periodPart(period)}.csv`;
}

// ---- periods ----

export const MAX_PERIOD_DAYS = 366;
export const RANGE_PRESETS = Object.freeze([
  Object.freeze({ id: 'today', label: 'Today' }),
  Object.freeze({ id: 'last7', label: 'Last 7 days' }),
  Object.freeze({ id: 'last30', label: 'Last 30 days' }),
  Object.freeze({ id: 'this_month', label: 'This month' }),
  Object.freeze({ id: 'last_month', label: 'Last month' }),
]);
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

// Whole days since 1970 of a calendar date, or NaN for one that does not exist.
function dayNumber(date) {
  const match = DATE.exec(String(date ?? ''));
  if (!match) return NaN;
  const [y, m, d] = match.slice(1).map(Number);
  const time = Date.UTC(y, m - 1, d);
  const back = new Date(time);
  return back.getUTCFullYear() === y && back.getUTCMonth() === m - 1 && back.getUTCDate() === d ? time / 86_400_000 : NaN;
}
const dateOf = (day) => new Date(day * 86_400_000).toISOString().slice(0, 10);

// `date` moved by `days` calendar days.
function addDays(date, days) {
  return dateOf(dayNumber(date) + days);
}

/** The dates of a preset, for `today` (the outlet's date). */
export function presetRange(id, today) {
  const month = today.slice(0, 8);
  switch (id) {
    case 'today': return { from: today, to: today };
    case 'last7': return { from: addDays(today, -6), to: today };
    case 'last30': return { from: addDays(today, -29), to: today };
    case 'this_month': return { from: `${month}01`, to: today };
    case 'last_month': {
      const last = addDays(`${month}01`, -1);
      return { from: `${last.slice(0, 8)}01`, to: last };
    }
    default: throw new Error(`Unknown period ${id}`);
  }
}

/** The preset a period is, or ''. */
export function matchingPreset(range, today) {
  return RANGE_PRESETS.find(({ id }) => {
    const preset = presetRange(id, today);
    return preset.from === range?.from && preset.to === range?.to;
  })?.id ?? '';
}

/** What is wrong with a period the owner typed, or '' when the edge can be asked for it. */
export function rangeProblem({ from, to }) {
  const first = dayNumber(from);
  const last = dayNumber(to);
  if (Number.isNaN(first)) return 'Enter the first day as a date.';
  if (Number.isNaN(last)) return 'Enter the last day as a date.';
  if (last < first) return 'The last day cannot be before the first day.';
  if (last - first + 1 > MAX_PERIOD_DAYS) return `Choose at most ${MAX_PERIOD_DAYS} days.`;
  if (Number(from.slice(0, 4)) < 2000) return 'Choose a period from the year 2000 on.';
  return '';
}

/** "2 Jan 2027", "1–31 Dec 2026", "28 Nov – 3 Dec 2026", "28 Dec 2026 – 3 Jan 2027". */
export function periodLabel(from, to) {
  const parts = (date) => {
    const [y, m, d] = date.split('-').map(Number);
    return { y, m: MONTHS[m - 1], d };
  };
  if (Number.isNaN(dayNumber(from)) || Number.isNaN(dayNumber(to))) return '';
  const a = parts(from);
  const b = parts(to);
  if (from === to) return `${a.d} ${a.m} ${a.y}`;
  if (a.y === b.y && a.m === b.m) return `${a.d}\u2013${b.d} ${b.m} ${b.y}`;
  if (a.y === b.y) return `${a.d} ${a.m} \u2013 ${b.d} ${b.m} ${b.y}`;
  return `${a.d} ${a.m} ${a.y} \u2013 ${b.d} ${b.m} ${b.y}`;
}

/** The query of a chosen period, '' for a read's own default. */
export function rangeQuery(range) {
  return range ? `from=${encodeURIComponent(range.from)}&to=${encodeURIComponent(range.to)}` : '';
}

/** "2027-01-03 01:51" of an instant in the outlet's zone (UTC when it has none the platform knows). */
export function zonedStamp(instant, zone) {
  const style = { year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' };
  let format;
  try {
    format = new Intl.DateTimeFormat('en-CA', { ...style, timeZone: zone || 'UTC' });
  } catch {
    format = new Intl.DateTimeFormat('en-CA', { ...style, timeZone: 'UTC' });
  }
  const p = Object.fromEntries(format.formatToParts(instant).map((part) => [part.type, part.value]));
  return `${p.year}-${p.month}-${p.day} ${p.hour}:${p.minute}`;
}

/**
 * What an owner should look at when the food cost is outside what a kitchen
 * can spend, or '' when it is not.
 */
export function foodCostWarning(f) {
  if (!f) return '';
  if (!(f.net_sales_minor > 0) && f.food_cost_minor > 0) {
    return 'No sales in this period, so food cost cannot be worked out; the stock used shows below.';
  }
  if (f.food_cost_bp > 10000) {
    return 'Above 100 %: the stock used or wasted in this period is worth more than its sales. Check the waste log for a wrong quantity (grams entered as kilograms) and the stock counts.';
  }
  if (f.food_cost_bp < 0) {
    return 'Below 0 %: closing stock is larger than opening stock plus what came in. Check the stock counts and receipts of this period.';
  }
  return '';
}

// ---- report models ----

const column = (label, width, flags = '') => ({ label, width, align: flags.includes('r') ? 'right' : 'left', wrap: flags.includes('w') });
const byValue = (map) => Object.entries(map ?? {}).sort((a, b) => b[1] - a[1]);
const positive = (micros) => Math.max(0, micros ?? 0);

// A period as a report states it.
const spanOf = (data, fallback) => (data?.from && data?.to ? periodLabel(data.from, data.to) : fallback);

// A table's rows for a report, as the screen shows them, and its totals row.
function reportRows(id, screen) {
  const table = INSIGHT_TABLES[id];
  const rows = shownRows(table, screen, screen.sort?.[id]);
  return { rows, totals: totalsRow(table.columns, rows) };
}

function costingReport(screen, money) {
  const data = screen.costing;
  const target = screen.foodCost?.target_food_cost_bp || DEFAULT_TARGET_BP;
  const { rows: dishes, totals } = reportRows('dish-costs', screen);
  const over = overTarget(dishes, target);
  const matrix = menuMatrix(dishes);
  const overSet = new Set(over);
  return {
    subtitle: `Recipe cost and margin per dish - sales ${spanOf(data, `over the last ${data.days} days`)}`,
    sections: [
      { kind: 'kpis', items: [
        ['Dishes costed', `${data.summary.dishes_costed} / ${dishes.length}`,
          data.summary.dishes_without_recipe ? `${data.summary.dishes_without_recipe} without a recipe` : 'Every dish has a recipe'],
        ['Menu food cost', percent(data.summary.theoretical_food_cost_bp), `Target ${percent(target)}`],
        ['Dishes above target', String(over.length), over.length ? `Highest: ${over[0].name}` : 'None'],
      ] },
      { kind: 'table', title: 'Menu matrix',
        columns: [column('Group', 0.16), column('Dishes', 0.08, 'r'), column('Top dishes', 0.40, 'w'), column('What to do', 0.36, 'w')],
        rows: MENU_CLASSES.map((c) => [c.label, String(matrix[c.id].length),
          matrix[c.id].slice(0, 6).map((d) => d.name).join(', ') || '-', c.advice]) },
      { kind: 'table', title: 'Dish costs',
        columns: [column('Dish', 0.26), column('Category', 0.17), column('Price', 0.1, 'r'), column('Cost', 0.1, 'r'),
          column('Food cost', 0.1, 'r'), column('Margin', 0.1, 'r'), column('Sold', 0.06, 'r'), column('Class', 0.11)],
        rows: dishes.map((d) => [d.name, d.category, money(d.price_minor),
          d.has_recipe ? `${money(d.cost_minor)}${d.estimated_inputs ? '*' : ''}` : 'No recipe',
          d.has_recipe ? percent(d.food_cost_bp) : '-', d.has_recipe ? money(d.margin_minor) : '-',
          String(d.sold_quantity), readable(d.class)]).concat([[totals.name, '', '', '', percent(totals.food_cost ?? NaN), '',
          String(totals.sold), '']]),
        highlight: (r) => overSet.has(dishes[r]),
        note: `* uses an estimated ingredient price. Highlighted rows are above the ${percent(target)} target. ${data.note ?? ''}` },
      { kind: 'table', title: 'Ingredient prices',
        columns: [column('Ingredient', 0.28), column('Category', 0.13), column('Cost price', 0.18, 'r'),
          column('In stock', 0.13, 'r'), column('Lead / hold', 0.1), column('Vendor', 0.18)],
        rows: (data.ingredients ?? []).filter((i) => i.active).map((i) => [i.name, readable(i.plan.category),
          i.plan.cost_minor ? `${money(i.plan.cost_minor)}/${costUnitLabel(i.base_unit)}${i.plan.cost_is_estimate ? ' est' : ''}` : 'Not set',
          friendlyQuantity(positive(i.available_micros), i.base_unit), `${i.plan.lead_time_days}d / ${i.plan.par_days}d`,
          i.plan.vendor || '-']) },
    ],
  };
}

function reorderReport(screen, money) {
  const data = screen.reorder;
  const lines = data.lines ?? [];
  const due = lines.filter(isDueLine).sort((a, b) => compare(a.vendor || 'zzz', b.vendor || 'zzz') || compare(a.name, b.name));
  const spend = {};
  for (const line of due) {
    const vendor = line.vendor || 'Any supplier';
    spend[vendor] = (spend[vendor] ?? 0) + line.estimated_cost_minor;
  }
  const urgent = due.filter((l) => l.status === 'order_now');
  return {
    subtitle: `What to order, based on use ${spanOf(data, `over the last ${data.lookback_days} days`)}`,
    sections: [
      { kind: 'kpis', items: [
        ['Order now', String(lines.filter((l) => l.status === 'order_now').length), 'Below the reorder point'],
        ['Order soon', String(lines.filter((l) => l.status === 'order_soon').length), 'Within two days'],
        ['Estimated spend', money(data.estimated_total_minor), `${Object.keys(spend).length} vendors`],
      ] },
      { kind: 'table', title: 'Purchase order by vendor',
        columns: [column('Vendor', 0.2), column('Ingredient', 0.26), column('Order', 0.13, 'r'), column('Est. cost', 0.13, 'r'),
          column('In stock', 0.14, 'r'), column('Lasts', 0.14, 'r')],
        rows: due.map((l) => [l.vendor || 'Any supplier', `${l.name}${l.status === 'order_now' ? ' (urgent)' : ''}`,
          lineQuantityLabel(l), money(l.estimated_cost_minor), friendlyQuantity(positive(l.available_micros), l.base_unit),
          daysLabel(l.days_of_cover)]),
        highlight: (r) => urgent.includes(due[r]),
        empty: 'Nothing needs ordering right now.' },
      { kind: 'table', title: 'Spend by vendor', columns: [column('Vendor', 0.7), column('Estimated spend', 0.3, 'r')],
        rows: byValue(spend).map(([vendor, value]) => [vendor, money(value)]),
        empty: 'No spend suggested.', note: data.note },
    ],
  };
}

function budgetReport(screen, money) {
  const f = screen.foodCost;
  const warning = foodCostWarning(f);
  const categories = reportRows('purchases-by-category', screen);
  return {
    subtitle: `Food cost against budget, ${spanOf(f, f.month)}`,
    period: spanOf(f, `${String(f.period_from ?? '').slice(0, 10)} to ${String(f.period_to ?? '').slice(0, 10)}`),
    sections: [
      ...(warning ? [{ kind: 'text', title: 'Check this figure', lines: [warning] }] : []),
      { kind: 'kpis', items: [
        ['Net F&B sales', money(f.net_sales_minor), `${f.order_count} orders`],
        ['Actual food cost', percent(f.food_cost_bp), `${money(f.food_cost_minor)} - target ${percent(f.target_food_cost_bp)}`],
        ['Recipe (ideal) cost', percent(f.theoretical_food_cost_bp), money(f.theoretical_cost_minor)],
        ['Variance', money(f.variance_minor), 'Waste, portioning or unrecorded use'],
        ['Purchase budget', money(f.budget_minor), `${percent(f.budget_used_bp)} used`],
        ['Projected sales', money(f.projected_sales_minor),
          f.monthly_sales_target_minor ? `Target ${money(f.monthly_sales_target_minor)}` : 'At current run-rate'],
      ] },
      { kind: 'table', title: 'Stock movement', columns: [column('Line', 0.7), column('Amount', 0.3, 'r')],
        rows: [['Opening stock', money(f.opening_stock_minor)], ['+ Purchases received', money(f.purchases_minor)],
          ['+ Other stock entries', money(f.stock_entries_minor)], ['- Closing stock', money(f.closing_stock_minor)],
          ['= Food consumed', money(f.food_cost_minor)], ['  of which recorded waste', money(f.waste_minor)]] },
      { kind: 'table', title: 'Purchases by category', columns: [column('Category', 0.7), column('Amount', 0.3, 'r')],
        rows: categories.rows.length ? categories.rows.map((r) => [readable(r.name), money(r.value_minor)])
          .concat([['Total', money(categories.totals.value)]]) : [],
        empty: 'No purchases received in this period.' },
      { kind: 'text', title: 'How this is calculated', lines: [f.note ?? ''] },
    ],
  };
}

function wastageReport(screen, money) {
  const w = screen.wastage;
  const reasons = reportRows('waste-reasons', screen);
  const wasted = reportRows('waste-ingredients', screen);
  const risk = w.spoilage_risk ?? [];
  const atRisk = risk.reduce((sum, r) => sum + r.at_risk_minor, 0);
  return {
    subtitle: `Waste ${spanOf(w, `over the last ${w.days} days`)} and the week ahead`,
    sections: [
      { kind: 'kpis', items: [
        ['Waste', money(w.total_minor), counted((w.ingredients ?? []).length, 'ingredient')],
        ['Forecast, next 7 days', money(w.forecast_next_7_days_minor), 'If nothing changes'],
        ['Spoilage risk', String(risk.length), risk.length ? `${money(atRisk)} at risk` : 'None'],
      ] },
      { kind: 'table', title: 'Waste by reason', columns: [column('Reason', 0.7), column('Value', 0.3, 'r')],
        rows: reasons.rows.length ? reasons.rows.map((r) => [readable(r.name), money(r.value_minor)])
          .concat([['Total', money(reasons.totals.value)]]) : [],
        empty: 'No waste logged.' },
      { kind: 'table', title: 'Waste by ingredient',
        columns: [column('Ingredient', 0.26), column('Wasted', 0.14, 'r'), column('Value', 0.13, 'r'), column('Share of use', 0.13, 'r'),
          column('Next 7 days', 0.22, 'r'), column('Trend', 0.12)],
        rows: wasted.rows.length ? wasted.rows.map((i) => [i.name, friendlyQuantity(i.wasted_micros, i.base_unit), money(i.cost_minor),
          percent(i.waste_share_of_use_bp),
          `${friendlyQuantity(i.forecast_next_7_days_micros, i.base_unit)} - ${money(i.forecast_next_7_days_minor)}`, readable(i.trend)])
          .concat([['Total', '', money(wasted.totals.value), '', money(wasted.totals.next_value), '']]) : [],
        empty: 'No waste logged.' },
      { kind: 'table', title: 'Use or run down first (spoilage risk)',
        columns: [column('Ingredient', 0.34), column('Shelf life', 0.16, 'r'), column('At risk', 0.25, 'r'), column('Value', 0.25, 'r')],
        rows: risk.map((r) => [r.name, `${r.shelf_life_days} days`, friendlyQuantity(r.at_risk_micros, r.base_unit), money(r.at_risk_minor)]),
        empty: 'No stock is expected to outlast its shelf life.', note: w.note },
    ],
  };
}

const TAB_DATA = { costing: 'costing', reorder: 'reorder', budget: 'foodCost', wastage: 'wastage' };

/** A tab's report; `date` is when it was prepared and `footer`, when given, its pages' foot. */
export function insightReport(tab, screen, { brand, outlet, date, money, footer }) {
  const build = { costing: costingReport, reorder: reorderReport, budget: budgetReport }[tab] ?? wastageReport;
  const { subtitle, period, sections } = build(screen, money);
  const span = period ?? spanOf(screen[TAB_DATA[tab] ?? 'wastage'], '');
  return {
    brand,
    title: REPORT_TITLES[tab] ?? 'Insights',
    subtitle,
    meta: [`Outlet: ${outlet}`, `Prepared: ${date}`, ...(span ? [`Period: ${span}`] : [])],
    ...(footer ? { footer } : {}),
    sections,
  };
}

// ---- tables ----

const text = (key, label, value, show) => ({ key, label, kind: 'text', value, ...(show ? { show } : {}) });
const amount = (key, label, value, total = false) => ({ key, label, kind: 'money', value, ...(total ? { total: sumOf(value) } : {}) });
const share = (key, label, value, total) => ({ key, label, kind: 'percent', value, ...(total ? { total } : {}) });
const count = (key, label, value, total = false) => ({ key, label, kind: 'number', value, ...(total ? { total: sumOf(value) } : {}) });
const quantity = (key, label, micros, unit) => ({
  key, label, kind: 'number', value: micros, show: (row) => friendlyQuantity(micros(row), unit(row)), csv: (row) => friendlyQuantity(micros(row), unit(row)),
});
const costed = (value) => (d) => (d.has_recipe ? value(d) : null);
const valueOf = (entries) => entries.map(([name, value_minor]) => ({ name, value_minor }));

/**
 * The screens' tables: where their rows come from, their columns, and
 * whether they end in a totals row. Keys name the CSV files.
 */
export const INSIGHT_TABLES = Object.freeze({
  'dish-costs': {
    tab: 'costing', title: 'Dish costs', totals: true,
    rows: (screen) => screen.costing?.dishes ?? [],
    columns: [
      text('name', 'Dish', (d) => d.name), text('category', 'Category', (d) => d.category),
      amount('price', 'Price', (d) => d.price_minor), amount('cost', 'Recipe cost', costed((d) => d.cost_minor)),
      share('food_cost', 'Food cost', costed((d) => d.food_cost_bp), (rows) => {
        const recipe = rows.filter((d) => d.has_recipe);
        const sales = recipe.reduce((sum, d) => sum + d.revenue_minor, 0);
        return sales > 0 ? Math.round((recipe.reduce((sum, d) => sum + d.cost_minor * d.sold_quantity, 0) * 10000) / sales) : null;
      }),
      amount('margin', 'Margin', costed((d) => d.margin_minor)),
      count('sold', 'Sold', (d) => d.sold_quantity, true), amount('takings', 'Takings', (d) => d.revenue_minor, true),
      text('class', 'Class', (d) => readable(d.class)),
    ],
  },
  'ingredient-prices': {
    tab: 'costing', title: 'Ingredient prices & planning', totals: false,
    rows: (screen) => (screen.costing?.ingredients ?? []).filter((i) => i.active),
    columns: [
      text('name', 'Ingredient', (i) => i.name), text('category', 'Category', (i) => readable(i.plan.category)),
      { ...amount('cost', 'Cost price', (i) => i.plan.cost_minor || null), unit: (i) => costUnitLabel(i.base_unit) },
      quantity('stock', 'In stock', (i) => Math.max(0, i.available_micros), (i) => i.base_unit),
      count('lead', 'Lead days', (i) => i.plan.lead_time_days), count('hold', 'Days to hold', (i) => i.plan.par_days),
      count('shelf', 'Shelf life (days)', (i) => i.plan.shelf_life_days || null), text('vendor', 'Vendor', (i) => i.plan.vendor || null),
    ],
  },
  'reorder-lines': {
    tab: 'reorder', title: 'Reorder list', totals: true,
    rows: (screen) => screen.reorder?.lines ?? [],
    columns: [
      text('name', 'Ingredient', (l) => l.name), text('category', 'Category', (l) => readable(l.category)),
      text('status', 'Status', (l) => readable(l.status)),
      quantity('stock', 'In stock', (l) => Math.max(0, l.available_micros), (l) => l.base_unit),
      quantity('daily', 'Daily use', (l) => l.daily_use_micros || null, (l) => l.base_unit),
      { ...count('lasts', 'Lasts (days)', (l) => (l.status === 'no_usage' ? null : l.days_of_cover)), show: (l) => daysLabel(l.days_of_cover) },
      { key: 'order', label: 'Order', kind: 'number', value: (l) => l.suggested_base_micros || null,
        show: (l) => lineQuantityLabel(l), csv: (l) => (l.suggested_base_micros > 0 ? lineQuantityLabel(l) : '') },
      amount('cost', 'Est. cost', (l) => l.estimated_cost_minor || null, true), text('vendor', 'Vendor', (l) => l.vendor || null),
    ],
  },
  'purchases-by-category': {
    tab: 'budget', title: 'Purchases by category', totals: true,
    rows: (screen) => valueOf(byValue(screen.foodCost?.purchases_by_category)),
    columns: [text('name', 'Category', (r) => readable(r.name)), amount('value', 'Amount', (r) => r.value_minor, true)],
  },
  'waste-reasons': {
    tab: 'wastage', title: 'Waste by reason', totals: true,
    rows: (screen) => valueOf(byValue(screen.wastage?.reasons_minor)),
    columns: [text('name', 'Reason', (r) => readable(r.name)), amount('value', 'Value', (r) => r.value_minor, true)],
  },
  'waste-ingredients': {
    tab: 'wastage', title: 'Waste by ingredient', totals: true,
    rows: (screen) => screen.wastage?.ingredients ?? [],
    columns: [
      text('name', 'Ingredient', (i) => i.name), quantity('wasted', 'Wasted', (i) => i.wasted_micros, (i) => i.base_unit),
      amount('value', 'Value', (i) => i.cost_minor, true), share('share', 'Share of use', (i) => i.waste_share_of_use_bp),
      quantity('next', 'Next 7 days', (i) => i.forecast_next_7_days_micros, (i) => i.base_unit),
      amount('next_value', 'Next 7 days value', (i) => i.forecast_next_7_days_minor, true), text('trend', 'Trend', (i) => readable(i.trend)),
    ],
  },
});

/** A table's rows as shown: sorted by the owner's choice for it. */
export function shownRows(table, screen, sort) {
  return sortRows(table.rows(screen), table.columns, sort);
}
