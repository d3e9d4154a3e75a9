// The daily report and the cash drawer shift: the report view with its
// cards and panels, the cash view of the replicated mode, the shift panel
// both show, and the shift dialog. A shift action keeps its key and body
// while its outcome is unknown, so a retry is the same request.
import { apiClient } from '../../../web/api.js';
import { newKey, readable, methodLabel, counted } from '../../../rules/core.js';
import { percentLabel, plainAmount } from '../../../rules/invoicing.js';
import { channelSplit } from '../../../rules/aggregators.js';
import { reportCards, shiftDifference, shiftRequest, shiftRows } from '../../../rules/daily-report.js';
import { dailyReportCsvRows, dailyReportModel, dailyReportFilename, serviceName } from '../../../rules/report-export.js';
import { csvText } from '../../../rules/csv.js';
import { renderReportPDF } from '../../../rules/pdf.js';
import { saveFile, isDesktopShell } from '../../../web/save-file.js';
import { state, scopeGuard, guestOpen, currentOutlet } from '../../ground/state.js';
import { h, button, field, empty, currency, pageHeading, brand } from '../../ground/dom.js';
import { toast, showModal, closeModal } from '../../services/feedback.js';
import { render, renderPreservingFocus } from '../../ground/render.js';
import { api } from '../../services/requests.js';
import { currentCapabilities } from '../../ground/access.js';
import { registerView, hooks, ask } from '../../ground/registry.js';
import { renderGstReturn } from './gst-return.js';

const CONFLICT_SUFFIX = ' Close this dialog and review the refreshed cash position.';
const PENDING_NOTE = 'Retry the same cash action to resolve its result safely.';
const safe = (value) => Number.isSafeInteger(value);
const amount = (value) => currency(safe(value) ? value : 0);
const rows = (value) => (Array.isArray(value) ? value.filter((row) => row && typeof row === 'object') : []);
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

let timeFormat;
// A shift's time of day on this device's clock, '' when unreadable.
function localTime(iso) {
  const date = new Date(typeof iso === 'string' ? iso : NaN);
  if (Number.isNaN(date.getTime())) return '';
  timeFormat ??= new Intl.DateTimeFormat([], { hour: '2-digit', minute: '2-digit' });
  return timeFormat.format(date);
}

function positionRecord(answer) {
  if (!isObject(answer) || (answer.shift !== null && !isObject(answer.shift))) {
    throw new Error('The cash position answer was incomplete.');
  }
  return Object.freeze({ shift: answer.shift ? Object.freeze({ ...answer.shift }) : null, unassigned_cash_minor: answer.unassigned_cash_minor });
}

// ---- reads ----

export async function loadReport() {
  if (!state.session || !currentCapabilities().reports) return;
  state.report = null;
  const token = state.session.token;
  const outlet = state.outlet;
  const date = state.date;
  render();
  const same = () => state.session?.token === token && state.outlet === outlet;
  try {
    const [report, position] = await Promise.all([
      api(`/reports/daily?date=${encodeURIComponent(date)}`),
      api('/cash-shifts/current').then(positionRecord),
    ]);
    if (same() && state.date === date) {
      if (!isObject(report)) throw new Error('The daily report answer was incomplete.');
      state.report = report;
      state.cashShift = position;
      state.cashShiftReady = true;
      state.error = '';
    }
  } catch (error) {
    if (same()) state.error = error?.message ?? String(error);
  }
  renderPreservingFocus();
}

export async function loadCashShift() {
  const cashSupported = !apiClient.isHA() || apiClient.supports('cash_shifts');
  if (!state.session || !cashSupported || guestOpen() || state.mutation) return;
  state.cashShiftVersion += 1;
  const version = state.cashShiftVersion;
  const snapshot = scopeGuard.capture(state.session.token, state.outlet);
  state.cashShiftLoading = true;
  state.cashShiftReady = false;
  renderPreservingFocus();
  const current = () => version === state.cashShiftVersion
    && scopeGuard.current(snapshot, state.session?.token ?? '', state.outlet);
  try {
    const position = positionRecord(await api('/cash-shifts/current'));
    if (current()) {
      state.cashShift = position;
      state.cashShiftReady = true;
      state.error = '';
    }
  } catch (error) {
    if (current()) state.error = error?.message ?? String(error);
  } finally {
    if (current()) {
      state.cashShiftLoading = false;
      renderPreservingFocus();
    }
  }
}

export function loadCashSurface() {
  return currentCapabilities().reports ? loadReport() : loadCashShift();
}

// ---- the shift dialog ----

export function showShiftForm(shift) {
  const pending = state.pendingShift;
  if (!pending && !state.cashShiftReady) {
    toast('Refresh the cash position before a new shift action');
    return;
  }
  const shown = pending ? pending.shift : shift ?? null;
  const closing = Boolean(shown);
  const expected = safe(shown?.expected_minor) ? shown.expected_minor : 0;
  const startAmount = pending
    ? plainAmount(closing ? pending.body.counted_minor : pending.body.opening_minor)
    : '';  // a blind count: the cashier counts before comparing
  const amountInput = h('input', { id: 'shift-amount', inputmode: 'decimal', value: startAmount, disabled: Boolean(pending) });
  const notes = closing
    ? h('textarea', { id: 'shift-notes', rows: '3', maxlength: 500, placeholder: 'Explain any cash difference', value: pending?.body.notes ?? '', disabled: Boolean(pending) })
    : null;
  const difference = closing ? h('strong', { id: 'shift-difference' }) : null;
  const showDifference = () => {
    if (!difference) return;
    const value = shiftDifference(expected, amountInput.value);
    difference.textContent = value === null ? 'Enter a valid amount' : currency(value);
  };
  showDifference();
  amountInput.addEventListener('input', showDifference);
  const error = h('p', { class: 'form-error', role: 'alert', id: 'shift-error' }, pending ? PENDING_NOTE : '');
  const label = () => (state.pendingShift ? 'Retry same cash action' : closing ? 'Confirm count & close shift' : 'Open shift');
  const submit = h('button', { type: 'submit', class: 'button primary', id: 'shift-submit' }, label());
  const setFields = (disabled) => {
    amountInput.disabled = disabled;
    if (notes) notes.disabled = disabled;
  };
  const send = async (event) => {
    event.preventDefault();
    if (state.mutation) return;
    let action = state.pendingShift;
    if (!action) {
      let request;
      try {
        request = shiftRequest(shown, { amount: amountInput.value, notes: notes?.value });
      } catch (failure) {
        error.textContent = failure.message;
        return;
      }
      action = Object.freeze({ shift: shown, key: newKey(), path: request.path, body: Object.freeze(request.body) });
      state.pendingShift = action;
    }
    state.mutation = true;
    submit.disabled = true;
    setFields(true);
    error.textContent = '';
    let answer;
    try {
      answer = await api(action.path, { method: 'POST', body: action.body, key: action.key });
    } catch (failure) {
      state.mutation = false;
      const conflict = failure?.status === 409 && failure.code !== 'scope_changed';
      if (!failure?.uncertain && state.pendingShift === action) state.pendingShift = null;
      if (!state.pendingShift) setFields(false);
      error.textContent = `${failure?.message ?? String(failure)}${conflict ? CONFLICT_SUFFIX : ''}`;
      submit.textContent = label();
      submit.disabled = conflict;
      renderPreservingFocus();
      if (conflict) loadCashSurface();
      return;
    }
    if (state.pendingShift === action) state.pendingShift = null;
    state.mutation = false;
    closeModal();
    toast(answer?.status === 'closed'
      ? `Shift closed · Variance ${currency(safe(answer.variance_minor) ? answer.variance_minor : 0)}`
      : 'Cash shift opened');
    loadCashSurface();
  };
  showModal(closing ? 'Count and close the drawer' : 'Start a cash shift', h('form', { class: 'dialog-form', novalidate: true, onsubmit: send },
    closing ? h('p', {}, `Expected cash: ${currency(expected)}. Count the actual cash in your drawer.`) : null,
    field(closing ? 'Counted cash' : 'Opening cash float', amountInput),
    closing ? h('div', { class: 'shift-difference' }, h('span', {}, 'Difference'), difference) : null,
    notes ? field('Reconciliation note', notes) : null,
    error,
    h('div', { class: 'dialog-actions' }, button('Cancel', () => closeModal(), 'button ghost'), submit),
    h('p', { class: 'panel-footnote' }, 'This records a reconciliation only. It does not operate a physical cash drawer.')));
}

// ---- the shift panel ----

function cashFigure(labelText, value) {
  return h('div', { class: 'cash-figure' }, h('span', {}, labelText), h('strong', {}, amount(value)));
}

export function renderCashShift() {
  const position = state.cashShift;
  const shift = position?.shift ?? null;
  const pending = state.pendingShift;
  const action = pending ? 'Resolve pending cash action' : shift ? 'Count & close shift' : 'Open cash shift';
  const unassigned = position?.unassigned_cash_minor;
  return h('section', { class: 'panel cash-panel', id: 'cash-shift' },
    h('header', { class: 'panel-head' },
      h('div', { class: 'panel-head-text' },
        h('h3', {}, 'Cash drawer shift'),
        h('p', { class: 'panel-note' }, 'Cash reconciliation for the current outlet. Hardware jobs are simulated in this build.')),
      button(action, () => showShiftForm(shift), 'button primary', {
        id: 'shift-action', disabled: !pending && !state.cashShiftReady,
      })),
    shift
      ? h('div', { class: 'cash-figures' },
        cashFigure('Opening cash', shift.opening_minor),
        cashFigure('Net cash collected', shift.cash_sales_minor),
        cashFigure('Expected in drawer', shift.expected_minor))
      : h('p', { class: 'panel-note' }, 'No shift is open. Cash settlements made now will remain outside a shift.'),
    safe(unassigned) && unassigned > 0
      ? h('p', { class: 'warning-line', role: 'status' },
        `${currency(unassigned)} in cash settlements is not assigned to any shift. Opening a shift does not bring earlier cash into it.`)
      : null);
}

export function renderCashWorkspace() {
  const held = Boolean(state.cashShift);
  return h('section', { class: 'view view-cash' },
    pageHeading('COUNT. COLLECT. RECONCILE.', 'Cash shifts.',
      'Manage the opening float, recorded cash received and closing count for this outlet.',
      button('Refresh cash position', () => loadCashShift(), 'button', { id: 'cash-refresh', disabled: state.cashShiftLoading })),
    currentCapabilities().reports ? null : h('p', { class: 'panel-note' },
      'Daily sales reports are unavailable on this authority. The cash position below comes directly from the replicated shift ledger.'),
    held ? renderCashShift() : h('p', { class: 'panel-note', role: 'status' }, state.cashShiftLoading
      ? 'Checking the current cash position…' : 'Cash position unavailable. Refresh before opening a shift.'),
    held && !state.cashShiftReady
      ? h('p', { class: 'warning-line' }, 'The last confirmed cash position is shown. Refresh successfully before a new shift action.')
      : null);
}

// ---- the report ----

function panel(title, content) {
  return h('section', { class: 'panel report-panel' }, h('h3', {}, title), content);
}

function reportRow(lead, title, sub, value) {
  return h('li', { class: 'report-row' },
    lead,
    h('div', { class: 'report-row-text' }, h('strong', {}, title), h('span', { class: 'report-row-sub' }, sub)),
    h('span', { class: 'report-row-amount' }, value));
}

export function renderChannelSplit(report) {
  const split = channelSplit(report);
  if (!split.some((row) => row.channel !== 'in_house')) return null;
  return panel('Sales by channel', [
    h('ul', { class: 'report-rows' }, split.map((row) => reportRow(null, row.label,
      `${counted(safe(row.count) ? row.count : 0, 'order')} · ${row.share}% of sales`, amount(row.total_minor)))),
    h('p', { class: 'panel-footnote' },
      'Aggregator orders are priced from your POS menu. Swiggy and Zomato settle online payments through their payouts, so these orders stay outstanding here until you record the settlement.'),
  ]);
}

// ---- the report's files ----

let exporting = false;

async function exportReport(kind) {
  const report = state.report;
  if (!report || exporting) return;
  exporting = true;
  renderPreservingFocus();
  const name = brand();
  const filename = dailyReportFilename(name, report.date ?? state.date, kind);
  try {
    let file;
    if (kind === 'csv') {
      file = new Blob([csvText(dailyReportCsvRows(report, { time: localTime, format: currency }))], { type: 'text/csv' });
    } else {
      const tenant = state.session?.tenant;
      const color = /^#[0-9a-f]{6}$/i.test(tenant?.primary_color ?? '')
        ? tenant.primary_color : getComputedStyle(document.documentElement).getPropertyValue('--brand').trim();
      const model = dailyReportModel(report, {
        brand: { name, color }, outlet: currentOutlet()?.name ?? '', time: localTime, format: currency,
      });
      file = new Blob([renderReportPDF(model)], { type: 'application/pdf' });
    }
    const saved = await saveFile(file, filename);
    toast(isDesktopShell() ? `Saved ${saved.name} to Downloads` : `Downloading ${filename}`);
  } catch (error) {
    toast(`${kind === 'csv' ? 'Export' : 'PDF'} failed: ${error?.message ?? String(error)}`);
  } finally {
    exporting = false;
    renderPreservingFocus();
  }
}

function exportButtons() {
  const disabled = !state.report || exporting;
  return h('div', { class: 'report-exports' },
    button('Download PDF', () => exportReport('pdf'), 'button', { id: 'report-pdf', disabled }),
    button('Export CSV', () => exportReport('csv'), 'button', { id: 'report-csv', disabled }));
}

function reportBody(report) {
  const services = rows(report.by_service);
  const sources = rows(report.by_source);
  const methods = rows(report.by_payment_method);
  const rates = rows(report.by_tax_rate).filter((row) => safe(row.rate_bp) && row.rate_bp >= 0);
  const reversed = rows(report.credit_notes_by_rate).filter((row) => safe(row.rate_bp) && row.rate_bp >= 0);
  const cancelled = (Array.isArray(report.cancelled_invoices) ? report.cancelled_invoices : [])
    .filter((number) => typeof number === 'string' && number !== '');
  const platforms = rows(report.platform_supplies);
  const top = rows(report.top_items);
  const rateRows = (list) => h('ul', { class: 'report-rows' }, list.map((row) => reportRow(null,
    `GST ${percentLabel(row.rate_bp)}`,
    `Taxable ${amount(row.taxable_minor)} · CGST ${amount(row.cgst_minor)} · SGST ${amount(row.sgst_minor)}`,
    amount(row.tax_minor))));
  return [
    renderCashShift(),
    h('div', { class: 'stat-cards' }, reportCards(report, currency).map((card) => h('div', { class: 'stat-card' },
      h('span', { class: 'stat-label' }, card.label),
      h('strong', { class: 'stat-value' }, card.money ? currency(card.value) : String(card.value)),
      h('span', { class: 'stat-note' }, card.note)))),
    h('div', { class: 'report-panels' },
      services.length ? panel('Orders by service', h('ul', { class: 'report-rows', id: 'report-services' }, services.map((row) => reportRow(null,
        serviceName(row.service), counted(safe(row.count) ? row.count : 0, 'order'), amount(row.total_minor))))) : null,
      panel('Orders by touchpoint', sources.length
        ? h('ul', { class: 'report-rows' }, sources.map((row) => reportRow(null, readable(row.source),
          counted(safe(row.count) ? row.count : 0, 'order'), amount(row.total_minor))))
        : empty('No orders yet', 'Touchpoint totals appear after an order is placed.')),
      renderChannelSplit(report),
      methods.length ? panel('Payments by method', h('ul', { class: 'report-rows' }, methods.map((row) => reportRow(null,
        methodLabel(row.method), counted(safe(row.count) ? row.count : 0, 'payment'), amount(row.amount_minor))))) : null,
      rates.length ? panel('GST by rate', rateRows(rates)) : null,
      reversed.length ? panel('GST reversed by credit notes', rateRows(reversed)) : null,
      cancelled.length ? panel('Cancelled invoices', [
        h('ul', { class: 'report-rows cancelled-invoices' }, cancelled.map((number) => reportRow(null, number, 'Cancelled', ''))),
        h('p', { class: 'panel-footnote' }, 'These numbers stay in the series, marked cancelled; they carry no tax.'),
      ]) : null,
      platforms.length ? panel('Supplies through delivery platforms (tax paid by the platform)', [
        h('ul', { class: 'report-rows', id: 'report-platforms' }, platforms.map((row) => reportRow(null, String(row.platform ?? ''),
          `${typeof row.gstin === 'string' && row.gstin ? `GSTIN ${row.gstin} · ` : ''}${counted(safe(row.count) ? row.count : 0, 'order')}`,
          amount(row.value_minor)))),
        h('p', { class: 'panel-footnote' }, 'The platform pays the GST on these orders; they are not part of the outlet\u2019s GST by rate.'),
      ]) : null,
      renderGstReturn(),
      rows(report.shifts).length ? panel('Cash shifts of the day', h('ul', { class: 'report-rows', id: 'report-shifts' },
        shiftRows(report.shifts, currency, localTime).map((row) => reportRow(null, row.title, row.sub, row.value)))) : null,
      panel('The crowd favourites', top.length
        ? h('ul', { class: 'report-rows' }, top.map((row, index) => reportRow(
          h('span', { class: 'report-rank' }, String(index + 1).padStart(2, '0')),
          row.name, `${safe(row.quantity) ? row.quantity : 0} ordered`, amount(row.total_minor))))
        : empty('Your best sellers will be here', 'Start service to see what your guests love.'))),
  ];
}

export function renderReport() {
  const dateField = h('label', { class: 'field report-date' },
    h('span', { class: 'field-label' }, 'Report date'),
    h('input', {
      type: 'date', id: 'report-date', value: state.date,
      onchange: (event) => {
        if (!event.target.value) return;
        state.date = event.target.value;
        loadReport();
      },
    }));
  const report = state.report;
  return h('section', { class: 'view view-report' },
    pageHeading('THE BIG PICTURE', 'A day, well served.',
      'Sales and service activity for this outlet. Cancelled tickets are excluded.', h('div', { class: 'report-tools' }, dateField, exportButtons())),
    ask('outlets-overview') ?? null,
    report ? reportBody(report)
      : h('p', { class: 'panel-note', role: 'status', id: 'report-status' }, state.error ? 'Report could not be loaded.' : 'Preparing the daily picture…'));
}

registerView('report', { render: renderReport, load: () => loadReport() });
registerView('cash', { render: renderCashWorkspace, load: () => loadCashShift(), read: () => loadCashShift() });
hooks.loadReport = () => loadReport();
hooks.resolveCash = () => {
  if (state.pendingShift) showShiftForm(state.pendingShift.shift);
};
