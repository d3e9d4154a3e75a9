// "All your outlets": consolidated sales over a date range at the top of the
// daily report, for owners and managers who work in two or more outlets.
// Each outlet's days follow its own time zone on the edge.
import { apiClient } from '../../../web/api.js';
import { consolidatedPath, consolidatedRows, shiftDay } from '../../../rules/outlets.js';
import { counted } from '../../../rules/core.js';
import { state, registerAreaState } from '../../ground/state.js';
import { h, button, field, empty, currency } from '../../ground/dom.js';
import { renderPreservingFocus } from '../../ground/render.js';
import { api } from '../../services/requests.js';
import { provide } from '../../ground/registry.js';
import { switchOutlet } from '../../flows/actions.js';

registerAreaState('overview', () => null, { session: true });

const supported = () => !apiClient.isHA() || apiClient.supports('multi_outlet');
const allowed = () => ['owner', 'manager'].includes(state.session?.user?.role) && supported() &&
  (state.session?.outlets?.length ?? 0) >= 2;
const amount = (value) => currency(Number.isSafeInteger(value) ? value : 0);

function freshRange() {
  return { from: shiftDay(state.date, -6), to: state.date, report: null, rows: [], loading: false, error: '', key: '' };
}

export async function loadOverview() {
  const o = state.overview;
  if (!o || !allowed()) return;
  let path;
  try {
    path = consolidatedPath({ from: o.from, to: o.to });
  } catch (failure) {
    o.error = failure.message;
    o.report = null;
    o.key = '';
    renderPreservingFocus();
    return;
  }
  o.loading = true;
  o.error = '';
  o.key = path;
  renderPreservingFocus();
  const current = () => state.overview === o && o.key === path;
  try {
    const report = await api(path);
    if (!current()) return;
    o.rows = consolidatedRows(report);
    o.report = report;
  } catch (failure) {
    if (!current()) return;
    o.error = failure?.message ?? String(failure);
    o.report = null;
  } finally {
    if (current()) {
      o.loading = false;
      renderPreservingFocus();
    }
  }
}

function figure(label, value, note) {
  return h('div', { class: 'stat-card' },
    h('span', { class: 'stat-label' }, label), h('strong', { class: 'stat-value' }, value), h('span', { class: 'stat-note' }, note));
}

// Every row has the same four cells, so the bars and buttons line up.
function comparisonRow(row) {
  const detail = `${counted(row.orders, 'order')} · avg ${amount(row.average)} · ${row.share} of sales${row.open ? ` · ${row.open} open` : ''}`;
  const current = row.id === state.outlet;
  return h('li', { class: 'overview-row', 'data-outlet-id': row.id },
    h('div', { class: 'overview-row-text' }, h('strong', {}, row.name), h('span', { class: 'report-row-sub' }, detail)),
    h('div', { class: 'overview-bar', 'aria-hidden': 'true' }, h('span', { style: `width: ${row.bar}%` })),
    h('span', { class: 'report-row-amount' }, amount(row.gross)),
    current
      ? h('button', { type: 'button', class: 'button small ghost', disabled: true, 'data-action': 'open-outlet' }, 'Current outlet')
      : button('Open', () => switchOutlet(row.id), 'button small ghost', { 'aria-label': `Open ${row.name}`, 'data-action': 'open-outlet' }));
}

function body(o) {
  const report = o.report;
  const top = report.top_items.slice(0, 10);
  const refunds = Number.isSafeInteger(report.refund_minor) ? report.refund_minor : 0;
  return [
    h('div', { class: 'stat-cards' },
      figure('Sales', amount(report.gross_minor), counted(o.rows.length, 'outlet')),
      figure('Orders', String(report.order_count), 'Cancelled tickets excluded'),
      figure('Average bill', amount(report.average_bill_minor), 'Sales ÷ orders'),
      figure('Net collected', amount(report.net_minor), refunds !== 0 ? `${amount(refunds)} refunded` : 'After refunds')),
    h('div', { class: 'report-panels' },
      h('section', { class: 'panel report-panel' }, h('h3', {}, 'Outlet comparison'),
        h('ul', { class: 'report-rows overview-rows' }, o.rows.map(comparisonRow))),
      h('section', { class: 'panel report-panel' }, h('h3', {}, 'Top dishes across outlets'),
        top.length
          ? h('ul', { class: 'report-rows' }, top.map((item, index) => h('li', { class: 'report-row' },
            h('span', { class: 'report-rank' }, String(index + 1).padStart(2, '0')),
            h('div', { class: 'report-row-text' }, h('strong', {}, item.name),
              h('span', { class: 'report-row-sub' }, `${item.quantity} ordered · ${counted(item.outlets, 'outlet')}`)),
            h('span', { class: 'report-row-amount' }, amount(item.total_minor)))))
          : empty('No sales in this range', 'Pick another range or start service.'))),
  ];
}

export function renderOverview() {
  if (!allowed()) return null;
  if (!state.overview) {
    state.overview = freshRange();
    queueMicrotask(loadOverview);
  }
  const o = state.overview;
  const dateInput = (name, label) => field(label, h('input', {
    type: 'date', id: `overview-${name}`, value: o[name],
    onchange: (event) => {
      o[name] = event.target.value;
      loadOverview();
    },
  }));
  return h('section', { class: 'panel overview', id: 'outlets-overview' },
    h('header', { class: 'panel-head' },
      h('div', { class: 'panel-head-text' },
        h('h3', {}, 'All your outlets'),
        h('p', { class: 'panel-note' }, 'Consolidated sales for the outlets assigned to you. Each outlet’s days follow its own timezone.')),
      h('div', { class: 'panel-actions overview-range' }, dateInput('from', 'From'), dateInput('to', 'To'))),
    o.error ? h('p', { class: 'form-error', role: 'alert', id: 'overview-error' }, o.error) : null,
    o.loading && !o.report ? h('p', { class: 'panel-note', role: 'status' }, 'Adding up your outlets…') : null,
    o.report && !o.error ? body(o) : null);
}

provide('outlets-overview', renderOverview);
