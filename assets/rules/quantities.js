// Quantities as a person reads and types them. The ledger keeps integer
// millionths of the base unit (g, ml or each); people think in kg, l, whole
// pieces and purchase units such as a 2.5 kg tin. All arithmetic is on
// BigInt micros so no amount drifts through a binary fraction. Pure.
import { QUANTITY_SCALE, formatUnitQuantity, parseUnitQuantity } from './inventory.js';

const SCALE = BigInt(QUANTITY_SCALE);
const LARGE = Object.freeze({ g: 'kg', ml: 'l' });
const GROUPED = new Intl.NumberFormat('en-IN', { maximumFractionDigits: 0 });

// Half away from zero, so 0.5 g shows as 1 g and -0.5 g as -1 g.
function divideRounded(numerator, denominator) {
  const negative = (numerator < 0n) !== (denominator < 0n);
  const n = numerator < 0n ? -numerator : numerator;
  const d = denominator < 0n ? -denominator : denominator;
  const quotient = (n + d / 2n) / d;
  return negative ? -quotient : quotient;
}

// `units` whole-unit steps of 10^-digits, printed with en-IN grouping.
function decimalText(steps, digits) {
  const negative = steps < 0n;
  const magnitude = negative ? -steps : steps;
  const step = 10n ** BigInt(digits);
  const whole = GROUPED.format(magnitude / step);
  const fraction = digits ? String(magnitude % step).padStart(digits, '0').replace(/0+$/, '') : '';
  return `${negative ? '-' : ''}${whole}${fraction ? `.${fraction}` : ''}`;
}

/**
 * Text of a signed base-unit amount: from 1,000 g or ml upward in kg or l
 * (to the gram), smaller amounts in g or ml to the milligram, counted units
 * as whole numbers.
 */
export function formatQuantity(micros, baseUnit) {
  if (!Number.isSafeInteger(micros)) throw new Error('Quantity was invalid.');
  const amount = BigInt(micros);
  if (baseUnit === 'each') return `${decimalText(divideRounded(amount, SCALE), 0)} each`;
  const magnitude = amount < 0n ? -amount : amount;
  if (LARGE[baseUnit] && magnitude >= 1000n * SCALE) {
    return `${decimalText(divideRounded(amount, SCALE), 3)} ${LARGE[baseUnit]}`;
  }
  return `${decimalText(divideRounded(amount, SCALE / 1000n), 3)} ${baseUnit}`;
}

/**
 * What a typed amount comes to, to show beside the field: kg or l in the
 * base unit ("= 51,000 g"), a purchase unit in the base unit as people read
 * it ("= 10 kg"), the base unit in kg or l from 1,000 upward; empty when
 * that would only repeat what was typed.
 */
export function besideText(baseMicros, unit, baseUnit) {
  if (unit === LARGE[baseUnit]) return `= ${decimalText(divideRounded(BigInt(baseMicros), SCALE / 1000n), 3)} ${baseUnit}`;
  const shown = formatQuantity(baseMicros, baseUnit);
  return unit === baseUnit && shown.endsWith(` ${baseUnit}`) ? '' : `= ${shown}`;
}

/** True for a unit people already read without a conversion: the base unit, kg or l. */
export function plainUnit(unit, baseUnit) {
  return unit === baseUnit || unit === LARGE[baseUnit];
}

/** Base micros in one purchase unit, rounded to the ledger's scale. */
function purchaseUnitMicros(conversion) {
  return divideRounded(BigInt(conversion.numerator) * SCALE, BigInt(conversion.denominator));
}

const SPELLINGS = Object.freeze({
  g: /^(g|gms?|grams?)$/, kg: /^(kgs?|kilos?|kilograms?)$/,
  ml: /^(ml|millilit(re|er)s?)$/, l: /^(l|ltrs?|lit(re|er)s?)$/,
});

// A purchase unit that is the measure itself spelled out ("litre" as 1 l)
// needs no "(2 l)" after "2 litre".
function spelledMeasure(conversion, baseUnit) {
  const name = String(conversion.unit ?? '').trim().toLowerCase();
  const micros = purchaseUnitMicros(conversion);
  if (SPELLINGS[baseUnit]?.test(name)) return micros === SCALE;
  const large = LARGE[baseUnit];
  return Boolean(large) && SPELLINGS[large].test(name) && micros === SCALE * 1000n;
}

/** "1 tin = 2.5 kg" for one of an ingredient's purchase units. */
export function purchaseUnitText(conversion, baseUnit) {
  return `1 ${conversion.unit} = ${formatQuantity(Number(purchaseUnitMicros(conversion)), baseUnit)}`;
}

/**
 * The units a person may type an amount in: the base unit, kg or l where
 * it applies, then each purchase unit. Each carries how many base micros
 * one of it is worth as a fraction, so entry rounds only once.
 */
export function entryUnits(ingredient) {
  const units = [{ unit: ingredient.base_unit, numerator: 1, denominator: 1, label: ingredient.base_unit }];
  const large = LARGE[ingredient.base_unit];
  if (large) units.push({ unit: large, numerator: 1000, denominator: 1, label: large });
  for (const conversion of ingredient.conversions ?? []) {
    if (plainUnit(conversion.unit, ingredient.base_unit)) continue;
    units.push({ ...conversion, label: `${conversion.unit} (${purchaseUnitText(conversion, ingredient.base_unit)})` });
  }
  return Object.freeze(units.map((entry) => Object.freeze(entry)));
}

/**
 * Base micros of a typed amount in one of `entryUnits`, rounded to the
 * ledger's scale, and the text to show beside the field. A leading minus is
 * kept only when `signed`. Throws the message to show.
 */
export function enteredQuantity(text, unit, ingredient, { signed = false, allowZero = false } = {}) {
  const choice = entryUnits(ingredient).find((entry) => entry.unit === unit);
  if (!choice) throw new Error('Choose a unit.');
  const typed = String(text ?? '').trim();
  const negative = signed && typed.startsWith('-');
  const micros = BigInt(parseUnitQuantity(negative ? typed.slice(1) : typed, { allowZero }));
  const base = divideRounded(micros * BigInt(choice.numerator), BigInt(choice.denominator));
  if (base > BigInt(Number.MAX_SAFE_INTEGER)) throw new Error('Quantity is too large.');
  if (base === 0n && micros !== 0n) throw new Error('Quantity is smaller than the ledger can record.');
  const baseMicros = Number(negative ? -base : base);
  return Object.freeze({ baseMicros, shown: `= ${formatQuantity(baseMicros, ingredient.base_unit)}` });
}

/**
 * A stored base amount as a field shows it again: in kg or l from 1,000 g
 * or ml upward when that is exact to the field's six decimals, otherwise in
 * the base unit, as text that `enteredQuantity` reads back to the same amount.
 */
export function entryValue(micros, baseUnit) {
  const large = LARGE[baseUnit];
  if (large && micros >= 1000 * QUANTITY_SCALE && micros % 1000 === 0) {
    return Object.freeze({ text: formatUnitQuantity(micros / 1000), unit: large });
  }
  return Object.freeze({ text: formatUnitQuantity(micros), unit: baseUnit });
}

/**
 * A supply request's quantity as the edge keeps it: in the chosen unit when
 * the edge knows that unit (the base unit or one of the ingredient's
 * purchase units), otherwise (kg or l) in the base unit; with its base
 * micros, rounded as the edge rounds them, and the text to show beside.
 */
export function requestQuantity(text, unit, ingredient) {
  const conversion = ingredient.conversions?.find((entry) => entry.unit === unit);
  if (!conversion) {
    const entered = enteredQuantity(text, unit, ingredient);
    return Object.freeze({ quantityMicros: entered.baseMicros, unit: ingredient.base_unit, ...entered });
  }
  const quantityMicros = parseUnitQuantity(text);
  const base = divideRounded(BigInt(quantityMicros) * BigInt(conversion.numerator), BigInt(conversion.denominator));
  if (base > BigInt(Number.MAX_SAFE_INTEGER)) throw new Error('Quantity is too large.');
  if (base === 0n) throw new Error('Quantity is smaller than the ledger can record.');
  const baseMicros = Number(base);
  return Object.freeze({ quantityMicros, unit, baseMicros, shown: `= ${formatQuantity(baseMicros, ingredient.base_unit)}` });
}

/**
 * A purchase unit typed as "1 <unit> = <amount> <kg|g|l|ml|each>", as the
 * edge's conversion (numerator base units = denominator purchase units).
 */
export function purchaseUnitBody(unit, amount, amountUnit, baseUnit) {
  const choice = entryUnits({ base_unit: baseUnit }).find((entry) => entry.unit === amountUnit);
  if (!choice) throw new Error(`A purchase unit is measured in ${baseUnit}${LARGE[baseUnit] ? ` or ${LARGE[baseUnit]}` : ''}.`);
  let numerator = BigInt(parseUnitQuantity(amount)) * BigInt(choice.numerator);
  let denominator = SCALE;
  const gcd = (a, b) => (b === 0n ? a : gcd(b, a % b));
  const common = gcd(numerator, denominator);
  numerator /= common;
  denominator /= common;
  if (numerator > BigInt(Number.MAX_SAFE_INTEGER)) throw new Error('Purchase unit is too large.');
  return Object.freeze({ unit: String(unit ?? '').trim(), numerator: Number(numerator), denominator: Number(denominator) });
}

/**
 * A request's amounts in the unit it was requested in: "4 tin requested",
 * "1.5 tin received", with the base amount for a purchase unit.
 */
export function requestAmounts(request, ingredient) {
  const baseUnit = ingredient?.base_unit;
  const conversion = ingredient?.conversions?.find((entry) => entry.unit === request.unit);
  const inUnit = (baseMicros) => {
    if (!conversion) return formatQuantity(baseMicros, baseUnit ?? request.unit);
    const micros = divideRounded(BigInt(baseMicros) * BigInt(conversion.denominator), BigInt(conversion.numerator));
    const text = `${decimalText(divideRounded(micros, SCALE / 1000n), 3)} ${conversion.unit}`;
    return plainUnit(conversion.unit, baseUnit) || spelledMeasure(conversion, baseUnit)
      ? text : `${text} (${formatQuantity(baseMicros, baseUnit)})`;
  };
  return Object.freeze({ requested: inUnit(request.requested_base_micros), received: inUnit(request.received_base_micros) });
}

/**
 * One ledger movement as a history row: the signed change to stock on hand,
 * or to the reserved amount for an order's hold, in the ingredient's units.
 */
export function movementQuantity(movement, baseUnit) {
  const held = movement.on_hand_delta_micros === 0 && movement.reserved_delta_micros !== 0;
  const delta = held ? movement.reserved_delta_micros : movement.on_hand_delta_micros;
  const text = formatQuantity(delta, baseUnit);
  const signed = delta > 0 ? `+${text}` : text;
  return held ? `${signed} reserved` : signed;
}
