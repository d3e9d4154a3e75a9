// Ingredient stock, recipes and supply requests as the client sees them.
// Every quantity is an integer count of millionths of a unit, parsed and
// printed as decimal text without ever passing through a fraction, so what
// a manager types is exactly what the edge records. Pure: no page, no
// network, no global state.
import { isLowStock } from './records.js';

export const QUANTITY_SCALE = 1_000_000;
export const BASE_UNITS = Object.freeze(['g', 'ml', 'each']);
export const INVENTORY_MANAGER_ROLES = Object.freeze(['owner', 'manager']);
export const REQUEST_STATUSES = Object.freeze(['requested', 'purchased', 'partially_received', 'received', 'archived']);
export const MOVEMENT_KINDS = Object.freeze(['adjustment', 'opening', 'waste']);

export const FORMAT_MESSAGE = 'Enter a quantity with up to 6 decimal places.';
export const POSITIVE_MESSAGE = 'Quantity must be greater than zero.';
export const NON_NEGATIVE_MESSAGE = 'Quantity must be zero or more.';
export const UNCERTAIN_MESSAGE =
  'This inventory change may already have completed. Retry the same locked action or refresh and verify the ledger.';

const QUANTITY = /^(?:0|[1-9]\d*)(?:\.\d{1,6})?$/;
const KEY = /^[A-Za-z0-9_-]{8,128}$/;
const CONTROL = /\p{Cc}/u;
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const asText = (value) => (value === undefined || value === null ? '' : String(value));
const codePoints = (value) => [...value].length;

/** True for the roles that change stock, recipes and the state of requests. */
export function canManageInventory(role) {
  return INVENTORY_MANAGER_ROLES.includes(role);
}

function checkedText(value, label, max) {
  const typed = asText(value).trim();
  if (typed === '' || codePoints(typed) > max || CONTROL.test(typed)) {
    throw new Error(`${label} is required and must be ${max} characters or fewer.`);
  }
  return typed;
}

function checkedInteger(value, label, min) {
  if (!Number.isSafeInteger(value) || value < min) throw new Error(`${label} was invalid.`);
  return value;
}

/** Micros in a typed quantity (no sign). Throws the message to show. */
export function parseUnitQuantity(value, { allowZero = false } = {}) {
  const typed = asText(value).trim();
  if (!QUANTITY.test(typed)) throw new Error(FORMAT_MESSAGE);
  const [whole, fraction = ''] = typed.split('.');
  const micros = BigInt(whole) * BigInt(QUANTITY_SCALE) + BigInt(fraction.padEnd(6, '0'));
  const result = Number(micros);
  if (micros > BigInt(Number.MAX_SAFE_INTEGER) || result < (allowZero ? 0 : 1)) {
    throw new Error(allowZero ? NON_NEGATIVE_MESSAGE : POSITIVE_MESSAGE);
  }
  return result;
}

/** Micros in a typed correction; a leading minus lowers stock and zero is refused. */
export function parseSignedUnitQuantity(value) {
  const typed = asText(value).trim();
  if (typed.startsWith('-')) return -parseUnitQuantity(typed.slice(1));
  return parseUnitQuantity(typed);
}

/** Display text of micros, with the unit when one is given. */
export function formatUnitQuantity(micros, unit = '') {
  checkedInteger(micros, 'Quantity', 0);
  const whole = Math.floor(micros / QUANTITY_SCALE);
  const fraction = String(micros % QUANTITY_SCALE).padStart(6, '0').replace(/0+$/, '');
  const number = fraction ? `${whole}.${fraction}` : String(whole);
  return unit ? `${number} ${unit}` : number;
}

function conversionModel(value, unitMax = 40) {
  const source = isObject(value) ? value : {};
  return Object.freeze({
    unit: checkedText(source.unit, 'Conversion unit', unitMax),
    numerator: checkedInteger(source.numerator, 'Conversion numerator', 1),
    denominator: checkedInteger(source.denominator, 'Conversion denominator', 1),
  });
}

/** A checked, frozen ingredient as read from the edge. Throws on the first bad field. */
export function ingredientModel(value) {
  if (!isObject(value) || !BASE_UNITS.includes(value.base_unit)) throw new Error('Ingredient unit was invalid.');
  return Object.freeze({
    id: checkedText(value.id, 'Ingredient ID', 160),
    name: checkedText(value.name, 'Ingredient name', 100),
    base_unit: value.base_unit,
    reorder_threshold_micros: checkedInteger(value.reorder_threshold_micros, 'Reorder threshold', 0),
    on_hand_micros: checkedInteger(value.on_hand_micros, 'On-hand quantity', 0),
    reserved_micros: checkedInteger(value.reserved_micros, 'Reserved quantity', 0),
    available_micros: checkedInteger(value.available_micros, 'Available quantity', 0),
    active: value.active === true,
    version: checkedInteger(value.version, 'Ingredient version', 1),
    conversions: Object.freeze(Array.isArray(value.conversions) ? value.conversions.map((entry) => conversionModel(entry)) : []),
  });
}

/** A checked, frozen supply request as read from the edge. Throws on the first bad field. */
export function purchaseRequestModel(value) {
  if (!isObject(value) || !REQUEST_STATUSES.includes(value.status)) throw new Error('Purchase request status was invalid.');
  return Object.freeze({
    id: checkedText(value.id, 'Request ID', 160),
    ingredient_id: checkedText(value.ingredient_id, 'Ingredient ID', 160),
    ingredient_name: checkedText(value.ingredient_name, 'Ingredient name', 100),
    quantity_micros: checkedInteger(value.quantity_micros, 'Requested quantity', 1),
    unit: checkedText(value.unit, 'Purchase unit', 40),
    requested_base_micros: checkedInteger(value.requested_base_micros, 'Requested base quantity', 1),
    received_base_micros: checkedInteger(value.received_base_micros, 'Received base quantity', 0),
    status: value.status,
    notes: asText(value.notes).slice(0, 500),
    requested_by: asText(value.requested_by).slice(0, 160),
    created_at: asText(value.created_at),
    updated_at: asText(value.updated_at),
    version: checkedInteger(value.version, 'Request version', 1),
  });
}

/** The recipe in an answer: its `recipe` member, the answer itself, or null. */
export function recipeResult(answer) {
  if (isObject(answer?.recipe)) return answer.recipe;
  return isObject(answer) && answer.menu_item_id !== undefined ? answer : null;
}

/** The body that creates an ingredient, from the dialog's typed texts. */
export function ingredientWriteBody({
  name, baseUnit, reorderThreshold, conversionUnit, conversionNumerator, conversionDenominator,
}) {
  if (!BASE_UNITS.includes(baseUnit)) throw new Error('Choose grams, millilitres, or each as the base unit.');
  const conversions = [];
  if (asText(conversionUnit).trim() !== '') {
    conversions.push(conversionModel({
      unit: conversionUnit,
      numerator: Number(asText(conversionNumerator).trim() || NaN),
      denominator: Number(asText(conversionDenominator).trim() || NaN),
    }));
  }
  return Object.freeze({
    name: checkedText(name, 'Ingredient name', 100),
    base_unit: baseUnit,
    reorder_threshold_micros: parseUnitQuantity(reorderThreshold, { allowZero: true }),
    conversions: Object.freeze(conversions),
  });
}

/** The body that edits an ingredient; base unit and purchase units never change. */
export function ingredientEditBody({ name, reorderThreshold, version }) {
  return Object.freeze({
    name: asText(name).trim(),
    reorder_threshold_micros: parseUnitQuantity(reorderThreshold, { allowZero: true }),
    version,
  });
}

function checkedNotes(value) {
  const notes = asText(value).trim();
  if (codePoints(notes) > 500 || CONTROL.test(notes)) throw new Error('Notes must be 500 characters or fewer.');
  return notes;
}

/** The body that adds a supply request, from the dialog's typed texts. */
export function purchaseRequestBody({ ingredientId, quantity, unit, notes }) {
  const checkedNote = checkedNotes(notes);
  return Object.freeze({
    ingredient_id: checkedText(ingredientId, 'Ingredient', 160),
    quantity_micros: parseUnitQuantity(quantity),
    unit: checkedText(unit, 'Purchase unit', 31),
    notes: checkedNote,
  });
}

/** The body that edits an open request; its notes are sent as typed, line breaks included. */
export function purchaseRequestEditBody({ quantity, unit, notes, version }) {
  return Object.freeze({
    quantity_micros: parseUnitQuantity(quantity),
    unit: asText(unit),
    notes: asText(notes).trim(),
    version,
  });
}

/** The body that records what arrived against a request, in the request's unit. */
export function receiptBody({ quantity, notes }) {
  return Object.freeze({ quantity_micros: parseUnitQuantity(quantity), notes: asText(notes).trim() });
}

/** The body of a stock movement: a signed correction, opening stock or waste. */
export function stockMovementBody({ kind, quantity, reason }) {
  if (!MOVEMENT_KINDS.includes(kind)) throw new Error('Choose a movement type.');
  const micros = kind === 'adjustment' ? parseSignedUnitQuantity(quantity) : parseUnitQuantity(quantity);
  const typedReason = asText(reason).trim();
  if (typedReason.length < 3) throw new Error('Add a clear audit reason.');
  if (codePoints(typedReason) > 500 || CONTROL.test(typedReason)) throw new Error('Reason must be 500 characters or fewer.');
  return Object.freeze({ kind, quantity_base_micros: micros, reason: typedReason });
}

/** The body of a new recipe version, lines in the dialog's order. */
export function recipeWriteBody(lines) {
  if (!Array.isArray(lines) || lines.length === 0) throw new Error('Add at least one ingredient to the recipe.');
  const seen = new Set();
  const checked = lines.map((line) => {
    const id = checkedText(line?.ingredient_id, 'Ingredient', 160);
    if (seen.has(id)) throw new Error('Each ingredient can appear only once in a recipe.');
    seen.add(id);
    return Object.freeze({ ingredient_id: id, quantity_base_micros: parseUnitQuantity(line.quantity) });
  });
  return Object.freeze({ lines: Object.freeze(checked) });
}

const UNSUPPORTED = 'Inventory request contained an unsupported value.';

function frozenData(value) {
  if (value === null || typeof value === 'string' || typeof value === 'boolean') return value;
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) throw new Error(UNSUPPORTED);
    return value;
  }
  if (Array.isArray(value)) return Object.freeze(Array.from(value, frozenData));
  const prototype = typeof value === 'object' ? Object.getPrototypeOf(value) : undefined;
  if (prototype !== Object.prototype && prototype !== null) throw new Error(UNSUPPORTED);
  const copy = {};
  for (const [name, entry] of Object.entries(value)) copy[name] = frozenData(entry);
  return Object.freeze(copy);
}

/**
 * The frozen description of one inventory write. A retry sends this same
 * object, so the edge sees the first attempt's body and key again.
 */
export function inventoryMutationRequest(path, method, body, key, description = '') {
  const verb = asText(method).toUpperCase();
  if (typeof path !== 'string' || !path.startsWith('/') || (verb !== 'POST' && verb !== 'PATCH')) {
    throw new Error('Inventory request path or method was invalid.');
  }
  if (typeof key !== 'string' || !KEY.test(key)) throw new Error('Inventory request key was invalid.');
  return Object.freeze({ path, method: verb, body: frozenData(body), key, description: asText(description) });
}

/** Whether a dish can be sold and what its stock notice needs, from the edge's menu fields. */
export function menuInventoryState(item) {
  if (item?.inventory_tracked !== true) {
    return Object.freeze({ tracked: false, available: item?.available === true, low: false, maxServings: null });
  }
  const servings = item.max_servings;
  return Object.freeze({
    tracked: true,
    available: item.available === true && item.inventory_available === true,
    low: isLowStock(item),
    maxServings: Number.isSafeInteger(servings) && servings >= 0 ? servings : null,
  });
}

/** Width of a request's progress bar in percent: a receipt beyond the request fills it, never more. */
export function receivedPercent(request) {
  const percent = (BigInt(request.received_base_micros) * 100n) / BigInt(request.requested_base_micros);
  return Number(percent > 100n ? 100n : percent);
}

/** An active ingredient whose usable stock is at or below its reorder threshold. */
export function atReorderLevel(ingredient) {
  return ingredient.active && ingredient.available_micros <= ingredient.reorder_threshold_micros;
}

/** A request still waiting for goods: neither received nor archived. */
export function isOpenRequest(request) {
  return request.status !== 'received' && request.status !== 'archived';
}

/** The summary strip's three counts. */
export function inventorySummary(ingredients, requests) {
  return {
    ingredients: ingredients.filter((ingredient) => ingredient.active).length,
    reorder: ingredients.filter(atReorderLevel).length,
    open: requests.filter(isOpenRequest).length,
  };
}

/** Requests newest first by their creation text. */
export function sortedRequests(requests) {
  return [...requests].sort((a, b) => (a.created_at < b.created_at ? 1 : a.created_at > b.created_at ? -1 : 0));
}

/** The units a request may be in: the base unit, then the ingredient's purchase units. */
export function requestUnits(ingredient) {
  if (!ingredient) return [];
  return [ingredient.base_unit, ...ingredient.conversions.map((conversion) => conversion.unit)];
}
