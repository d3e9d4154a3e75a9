// The month's GST return for owners and managers: pick a month, read the
// totals per section, and save the return as JSON and each section as CSV.
import { gstReturnTotals, gstReturnCsvRows, gstReturnFilename, GST_RETURN_SECTIONS } from '../../../rules/gst-return.js';
import { csvText } from '../../../rules/csv.js';
import { saveFile, isDesktopShell } from '../../../web/save-file.js';
import { state } from '../../ground/state.js';
import { h, button, currency } from '../../ground/dom.js';
import { toast } from '../../services/feedback.js';
import { renderPreservingFocus } from '../../ground/render.js';
import { api } from '../../services/requests.js';

const MANAGERS = new Set(['owner', 'manager']);

export const mayReadGstReturn = () => MANAGERS.has(state.session?.user?.role);

async function loadGstReturn() {
  const month = state.gstReturnMonth || state.date.slice(0, 7);
  const outlet = state.outlet;
  state.gstReturnMonth = month;
  state.gstReturn = null;
  renderPreservingFocus();
  try {
    const answer = await api(`/reports/gstr1?month=${encodeURIComponent(month)}`);
    if (state.gstReturnMonth === month && state.outlet === outlet) state.gstReturn = { month, outlet, answer };
  } catch (error) {
    toast(`GST return failed: ${error?.message ?? String(error)}`);
  }
  renderPreservingFocus();
}

async function save(section) {
  const held = state.gstReturn;
  if (!held || held.outlet !== state.outlet) return;
  const { month, answer } = held;
  const name = gstReturnFilename(answer, month, section, section ? 'csv' : 'json');
  const file = section
    ? new Blob([csvText(gstReturnCsvRows(answer, section))], { type: 'text/csv' })
    : new Blob([JSON.stringify(answer, null, 2)], { type: 'application/json' });
  try {
    const saved = await saveFile(file, name);
    toast(isDesktopShell() ? `Saved ${saved.name} to Downloads` : `Downloading ${name}`);
  } catch (error) {
    toast(`Saving failed: ${error?.message ?? String(error)}`);
  }
}

export function renderGstReturn() {
  if (!mayReadGstReturn()) return null;
  // A return read for another outlet is not shown for this one.
  const held = state.gstReturn?.outlet === state.outlet ? state.gstReturn : null;
  const monthInput = h('input', {
    type: 'month', id: 'gst-return-month', value: state.gstReturnMonth || state.date.slice(0, 7),
    onchange: (event) => { state.gstReturnMonth = event.target.value; },
  });
  const totals = held ? gstReturnTotals(held.answer) : [];
  return h('section', { class: 'panel report-panel', id: 'gst-return' },
    h('h3', {}, 'GST return'),
    h('div', { class: 'report-exports' },
      h('label', { class: 'field' }, h('span', { class: 'field-label' }, 'Month'), monthInput),
      button('Prepare return', () => loadGstReturn(), 'button', { id: 'gst-return-load' })),
    held ? [
      h('p', { class: 'panel-note', id: 'gst-return-period' }, `GSTIN ${held.answer.gstin} · period ${held.answer.fp}`),
      h('ul', { class: 'report-rows', id: 'gst-return-totals' }, totals.map((row) => h('li', { class: 'report-row', 'data-section': row.section },
        h('div', { class: 'report-row-text' }, h('strong', {}, row.label), h('span', { class: 'report-row-sub' }, `${row.count}`)),
        h('span', { class: 'report-row-amount' }, row.taxable === null ? '' : `Taxable ${currency(row.taxable)} · Tax ${currency(row.tax)}`)))),
      h('div', { class: 'report-exports' },
        button('Save JSON', () => save(''), 'button', { id: 'gst-return-json' }),
        GST_RETURN_SECTIONS.map((section) => button(`${section} CSV`, () => save(section), 'button', { id: `gst-return-csv-${section}` }))),
    ] : h('p', { class: 'panel-note' }, 'Prepare the month to see its totals per section.'));
}
