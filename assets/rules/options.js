// Item options: the rules for picking choices of a dish's option groups,
// pricing the chosen extras and putting a dish with its choices into a cart.
// Pure: no page, no network. The server re-validates and prices every line.
import { MAX_LINE_QUANTITY, lineIdentity } from './core.js';

/** The kinds of option group, in the order the forms list them. */
export const OPTION_KINDS = Object.freeze([
  Object.freeze({ value: 'addon', label: 'Add-ons', explanation: 'Optional extras, e.g. extra cheese +₹30' }),
  Object.freeze({ value: 'size', label: 'Size / portion', explanation: 'Guest picks exactly one, e.g. Half / Full' }),
  Object.freeze({ value: 'combo', label: 'Combo choice', explanation: 'Pick one dish for a meal slot, e.g. drink or side' }),
]);

const MAX_LINE_MESSAGE = 'Maximum 20 of each item per order';

const groupsOf = (item) => (Array.isArray(item?.option_groups) ? item.option_groups : []);
const choicesOf = (group) => (Array.isArray(group?.choices) ? group.choices : []);
const count = (value) => (Number.isSafeInteger(value) ? value : 0);

/** True when the dish carries at least one option group. */
export function hasOptions(item) {
  return groupsOf(item).length > 0;
}

/** A group's rule in words: "Choose 1", "Optional", "Up to 3", "Choose 1–2". */
export function ruleLabel(group) {
  const min = count(group?.min_select);
  const max = count(group?.max_select);
  if (min === max) return `Choose ${min}`;
  if (min === 0) return max === 1 ? 'Optional' : `Up to ${max}`;
  return `Choose ${min}–${max}`;
}

function idsOf(group) {
  return new Set(choicesOf(group).map((choice) => choice?.id));
}

/** The selection after a click on one choice of a group; other groups' choices are never touched. */
export function toggleChoice(selection, group, choiceId) {
  const current = Array.isArray(selection) ? [...selection] : [];
  const ids = idsOf(group);
  const mine = current.filter((id) => ids.has(id));
  if (mine.includes(choiceId)) return current.filter((id) => id !== choiceId);
  const max = count(group?.max_select);
  // A single-choice group swaps its choice.
  if (max === 1) return [...current.filter((id) => !ids.has(id)), choiceId];
  if (mine.length >= max) return current;
  return [...current, choiceId];
}

/** The first unmet rule of the dish's groups as a message, or '' when every rule holds. */
export function selectionError(item, selection) {
  const picked = new Set(Array.isArray(selection) ? selection : []);
  for (const group of groupsOf(item)) {
    const chosen = choicesOf(group).filter((choice) => picked.has(choice?.id)).length;
    const min = count(group.min_select);
    const max = count(group.max_select);
    const name = String(group.name ?? '');
    if (chosen < min) return min === 1 ? `Choose ${name.toLowerCase()}` : `Choose ${min} for ${name}`;
    if (chosen > max) return `Choose at most ${max} for ${name}`;
  }
  return '';
}

/** Snapshots of the chosen options, group by group in the dish's order, choices in display order. */
export function chosenOptions(item, selection) {
  const picked = new Set(Array.isArray(selection) ? selection : []);
  const snapshots = [];
  for (const group of groupsOf(item)) {
    for (const choice of choicesOf(group)) {
      if (!picked.has(choice?.id)) continue;
      snapshots.push({
        id: choice.id,
        group: String(group.name ?? ''),
        name: String(choice.name ?? ''),
        price_delta_minor: count(choice.price_delta_minor),
      });
    }
  }
  return snapshots;
}

/** Sum of the snapshots' price deltas; a missing or malformed delta counts 0. */
export function optionsTotal(snapshots) {
  return (Array.isArray(snapshots) ? snapshots : []).reduce((sum, option) => sum + count(option?.price_delta_minor), 0);
}

/** The dish price plus the chosen deltas, or null when the dish has no usable price. */
export function unitPrice(item, snapshots) {
  if (!Number.isSafeInteger(item?.price_minor)) return null;
  const total = item.price_minor + optionsTotal(snapshots);
  return Number.isSafeInteger(total) ? total : null;
}

/** A line's identity: the dish alone, or the dish with its sorted choice IDs, so order of picking never matters. */
export function lineKey(dishId, snapshots) {
  const ids = (Array.isArray(snapshots) ? snapshots : []).map((option) => String(option.id));
  if (ids.length === 0) return dishId;
  return [dishId, ...ids.sort()].join('-');
}

/** "Full · Extra cheese (+₹30.00)": each choice, with its price when it adds one. */
export function optionSummary(snapshots, formatMoney) {
  return (Array.isArray(snapshots) ? snapshots : [])
    .map((option) => {
      const delta = count(option?.price_delta_minor);
      return delta !== 0 ? `${option.name} (+${formatMoney(delta)})` : String(option?.name ?? '');
    })
    .join(' · ');
}

/** A new cart with one more unit of the dish with these choices; throws at 20 units. */
export function addOptionLine(cart, item, snapshots) {
  const key = lineKey(item.id, snapshots);
  const lines = cart.map((line) => ({
    ...line,
    ...(Array.isArray(line.options) ? { options: line.options.map((option) => ({ ...option })) } : {}),
    ...(Array.isArray(line.modifiers) ? { modifiers: [...line.modifiers] } : {}),
  }));
  const existing = lines.find((line) => lineIdentity(line) === key);
  if (existing) {
    if (existing.quantity >= MAX_LINE_QUANTITY) throw new Error(MAX_LINE_MESSAGE);
    existing.quantity += 1;
    return lines;
  }
  lines.push({
    menu_item_id: item.id,
    key,
    options: snapshots.map((option) => ({ ...option })),
    quantity: 1,
    notes: '',
  });
  return lines;
}

/** What the picker starts with: only a required group's single choice. */
export function defaultSelection(item) {
  const selection = [];
  for (const group of groupsOf(item)) {
    const choices = choicesOf(group);
    if (count(group.min_select) === 1 && choices.length === 1) selection.push(choices[0].id);
  }
  return selection;
}
