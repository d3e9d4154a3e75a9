// The insights tables: headings that sort, a totals row where the table is a
// sum, and "Save as CSV" writing the rows in the order shown.
import { INSIGHT_TABLES, percent, shownRows, tableFilename } from '../../../rules/insights.js';
import { ariaSort, nextSort, tableCsvRows, totalsRow } from '../../../rules/data-table.js';
import { csvText } from '../../../rules/csv.js';
import { saveFile, isDesktopShell } from '../../../web/save-file.js';
import { state } from '../../ground/state.js';
import { h, button, currency, brand } from '../../ground/dom.js';
import { renderPreservingFocus } from '../../ground/render.js';
import { toast } from '../../services/feedback.js';

const DASH = '\u2014';
const TAB_DATA = { costing: 'costing', reorder: 'reorder', budget: 'foodCost', wastage: 'wastage' };

function shownText(column, row, value) {
  if (column.show) return column.show(row);
  if (value === null || value === undefined) return DASH;
  if (column.kind === 'money') return `${currency(value)}${column.unit ? ` / ${column.unit(row)}` : ''}`;
  if (column.kind === 'percent') return percent(value);
  return String(value);
}

const numeric = (column) => column.kind !== 'text';

// The rows a table shows: `filter` narrows them (the dish search), the owner's sort orders them.
function rowsOf(id, filter) {
  const table = INSIGHT_TABLES[id];
  const ins = state.insights;
  const rows = shownRows(table, ins, ins.sort[id]);
  return filter ? rows.filter(filter) : rows;
}

/**
 * One table by its key. `cells` replaces a column's cell by key, `rowProps`
 * gives each row's attributes, `action` adds a last column that is not saved.
 */
export function insightsTable(id, { cells = {}, rowProps = () => ({}), action, filter } = {}) {
  const table = INSIGHT_TABLES[id];
  const ins = state.insights;
  const sort = ins.sort[id];
  const rows = rowsOf(id, filter);
  const totals = table.totals && rows.length ? totalsRow(table.columns, rows) : null;
  const heading = (column) => h('th', { 'aria-sort': ariaSort(sort, column.key), class: numeric(column) ? 'numeric' : '' },
    h('button', {
      type: 'button', class: 'sort-button', 'data-sort': column.key,
      onclick: () => { ins.sort[id] = nextSort(sort, column.key); renderPreservingFocus(); },
    }, column.label, h('span', { class: 'sort-mark', 'aria-hidden': 'true' },
      sort?.key === column.key ? (sort.direction === 'ascending' ? ' \u25B2' : ' \u25BC') : '')));
  return h('div', { class: 'insights-table-block', id: `table-${id}` },
    h('div', { class: 'table-tools' },
      button('Save as CSV', () => saveTableCsv(id, filter), 'button small', { id: `csv-${id}`, disabled: !rows.length })),
    h('div', { class: 'table-scroll' }, h('table', { class: `insights-table ${id}` },
      h('thead', {}, h('tr', {}, table.columns.map(heading), action ? h('th', { 'aria-label': action.label }) : null)),
      h('tbody', {}, rows.map((row) => h('tr', rowProps(row), table.columns.map((column) => h('td', { class: numeric(column) ? 'numeric' : '' },
        cells[column.key] ? cells[column.key](row) : shownText(column, row, column.value(row)))),
      action ? h('td', {}, action.cell(row)) : null))),
      totals ? h('tfoot', {}, h('tr', { class: 'row-total' }, table.columns.map((column, i) => h(i === 0 ? 'th' : 'td',
        { class: numeric(column) ? 'numeric' : '', ...(i === 0 ? { scope: 'row' } : {}) },
        i === 0 ? totals[column.key] : column.total ? shownText({ ...column, show: null }, null, totals[column.key]) : '')),
      action ? h('td', {}) : null)) : null)));
}

let saving = false;

export async function saveTableCsv(id, filter) {
  const table = INSIGHT_TABLES[id];
  const data = state.insights[TAB_DATA[table.tab]];
  if (saving || !data) return;
  saving = true;
  try {
    const rows = rowsOf(id, filter);
    const file = new Blob([csvText(tableCsvRows(table.columns, rows, { totals: table.totals }))], { type: 'text/csv' });
    const filename = tableFilename(brand(), id, { from: data.from, to: data.to });
    const saved = await saveFile(file, filename);
    toast(isDesktopShell() ? `Saved ${saved.name} to Downloads` : `Downloading ${filename}`);
  } catch (error) {
    toast(`Export failed: ${error?.message ?? String(error)}`);
  } finally {
    saving = false;
  }
}
