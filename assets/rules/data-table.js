// Tables an owner sorts on screen and saves for a spreadsheet. A column is
// { key, label, kind, value(row), csv?, show?, unit?, total? }: kind is money
// (minor units), percent (basis points), number or text; value gives what the
// column sorts by and writes to the file unless csv(row) writes it otherwise;
// show is its text on screen where the kind alone does not say; unit(row)
// what an amount is per ("kg"), beside it on screen and in a "Per" column of
// the file; total(rows) the figure of a totals row. Pure: the page renders
// the cells, this module orders the rows and writes the file's cells.
import { decimalAmount } from './report-export.js';

const collator = new Intl.Collator('en', { sensitivity: 'base', numeric: true });
const missing = (value) => value === null || value === undefined || value === '' || Number.isNaN(value);

function compareValues(a, b) {
  if (typeof a === 'number' && typeof b === 'number') return a - b;
  return collator.compare(String(a), String(b));
}

/**
 * The rows in the order of `sort` ({ key, direction: 'ascending' |
 * 'descending' }), or as given without one. Rows without a value go last
 * either way; equal rows keep their order.
 */
export function sortRows(rows, columns, sort) {
  const list = [...(rows ?? [])];
  const column = sort && columns.find((c) => c.key === sort.key);
  if (!column) return list;
  const sign = sort.direction === 'descending' ? -1 : 1;
  return list
    .map((row, index) => ({ row, index, value: column.value(row) }))
    .sort((a, b) => {
      const emptyA = missing(a.value);
      const emptyB = missing(b.value);
      if (emptyA || emptyB) return emptyA === emptyB ? a.index - b.index : emptyA ? 1 : -1;
      return sign * compareValues(a.value, b.value) || a.index - b.index;
    })
    .map(({ row }) => row);
}

/** The sort after a click on `key`'s heading: ascending first, then the other way. */
export function nextSort(sort, key) {
  if (sort?.key !== key) return { key, direction: 'ascending' };
  return { key, direction: sort.direction === 'ascending' ? 'descending' : 'ascending' };
}

/** The heading's aria-sort. */
export function ariaSort(sort, key) {
  return sort?.key === key ? sort.direction : 'none';
}

/** One value as a file's cell: amounts in rupees, shares in percent, as numbers a spreadsheet adds up. */
export function csvValue(kind, value) {
  if (missing(value)) return '';
  if (kind === 'money') return decimalAmount(value);
  if (kind === 'percent') return Number((value / 100).toFixed(2));
  return value;
}

/** The totals row's values by column key: the first column says what it is. */
export function totalsRow(columns, rows, label = 'Total') {
  return Object.fromEntries(columns.map((c, i) => [c.key, c.total ? c.total(rows) : i === 0 ? label : null]));
}

/** A column's total: the sum of its values. */
export const sumOf = (value) => (rows) => rows.reduce((sum, row) => sum + (Number.isFinite(value(row)) ? value(row) : 0), 0);

/**
 * The file's rows: the headings, the rows in the order given (as shown, so
 * sorted), then the totals when the table has them.
 */
export function tableCsvRows(columns, rows, { totals = false } = {}) {
  // A column with a unit writes it in the next cell, where a value has one.
  const cells = (column, cell, unit) => (column.unit ? [cell, cell === '' ? '' : unit] : [cell]);
  const out = [columns.flatMap((c) => cells(c, c.label, 'Per'))];
  for (const row of rows) {
    out.push(columns.flatMap((c) => cells(c, c.csv ? c.csv(row) ?? '' : csvValue(c.kind, c.value(row)), c.unit?.(row))));
  }
  if (totals) {
    const sums = totalsRow(columns, rows);
    out.push(columns.flatMap((c) => cells(c, c.kind === 'text' ? sums[c.key] ?? '' : csvValue(c.kind, sums[c.key]), '')));
  }
  return out;
}
