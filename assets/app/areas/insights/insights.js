// The Insights screen: dish costing with the menu matrix, the reorder list,
// food cost against budget and wastage, each read from the edge together.
// The screen's own writes run one at a time under `busy`; supply requests go
// through the inventory runner, so a lost answer is retried with its key.
import { readable, counted } from '../../../rules/core.js';
import {
  INSIGHT_TABS, MENU_CLASSES, DEFAULT_TARGET_BP, percent, costUnitLabel, menuMatrix, overTarget, friendlyQuantity,
  barHeights, isDueLine, foodCostWarning,
} from '../../../rules/insights.js';
import { state, registerAreaState } from '../../ground/state.js';
import { h, button, empty, pageHeading, currency } from '../../ground/dom.js';
import { renderPreservingFocus } from '../../ground/render.js';
import { registerView } from '../../ground/registry.js';
import { loadInsights, insightsAvailable } from './insights-load.js';
import { showPlanForm, renderTargetsForm, showWasteForm } from './insights-forms.js';
import { addReorderRequests, retryReorderRequests, copyOrderList } from './insights-reorder.js';
import { downloadInsightPDF } from './insights-pdf.js';
import { insightsTable } from './insights-table.js';
import { rangeControl, tabPeriodLabel } from './insights-range.js';

registerAreaState('insights', () => ({
  tab: 'costing', costing: null, reorder: null, foodCost: null, wastage: null,
  ranges: {}, drafts: {}, rangeError: '', sort: {},
  loading: false, error: '', busy: false, version: 0, search: '', pdfBusy: false, reorderLeft: null, requested: false,
}), { outlet: true });

const figure = (label, value, hint, warn = false, id) => h('div', { class: `figure${warn ? ' figure-late' : ''}`, id },
  h('strong', {}, String(value)), h('span', {}, label), h('span', { class: 'figure-hint' }, hint));
const costingTarget = () => state.insights.foodCost?.target_food_cost_bp || DEFAULT_TARGET_BP;
const writeLocked = () => state.insights.busy || state.mutation || Boolean(state.inventory.pending);

// A tab's heading: what it shows and for which days.
const periodHeading = (tab, title) => h('header', { class: 'panel-head insights-period-head' },
  h('div', { class: 'panel-head-text' }, h('h3', { id: `insights-period-${tab}` }, `${title}, ${tabPeriodLabel(tab)}`)),
  rangeControl(tab));

export function renderCosting() {
  const { costing } = state.insights;
  const target = costingTarget();
  const dishes = costing.dishes ?? [];
  const over = overTarget(dishes, target);
  const estimates = (costing.ingredients ?? []).filter((i) => i.plan?.cost_is_estimate || !i.plan?.cost_minor).length;
  const matrix = menuMatrix(dishes);
  const search = state.insights.search.trim().toLowerCase();
  const matches = (d) => `${d.name} ${d.category}`.toLowerCase().includes(search);
  const overSet = new Set(over);
  const missing = costing.summary.dishes_without_recipe;
  return h('section', { class: 'insights-tab', id: 'insights-costing' },
    periodHeading('costing', 'Dish costs and sales'),
    h('div', { class: 'figures insights-figures' },
      figure('Dishes costed', `${costing.summary.dishes_costed} / ${dishes.length}`, missing ? `${counted(missing, 'dish', 'dishes')} without a recipe` : 'Every dish has a recipe'),
      figure('Menu food cost', percent(costing.summary.theoretical_food_cost_bp),
        `Recipe cost of the period's sales · target ${percent(target)}`, costing.summary.theoretical_food_cost_bp > target),
      figure('Above target', over.length, over.length ? `Highest: ${over[0].name} at ${percent(over[0].food_cost_bp)}` : 'No dish breaches the target', over.length > 0),
      figure('Estimated prices', estimates, estimates ? 'Replace with supplier bills for exact costs' : 'All ingredient prices confirmed', estimates > 0)),
    h('header', { class: 'panel-head' }, h('div', { class: 'panel-head-text' },
      h('h3', {}, 'Menu matrix'),
      h('p', { class: 'panel-note' }, `Popularity and margin over ${counted(costing.days, 'day')}, compared with the menu average.`))),
    h('div', { class: 'menu-matrix' }, MENU_CLASSES.map((c) => h('div', { class: `matrix-cell matrix-${c.id}`, id: `matrix-${c.id}` },
      h('h4', {}, `${c.label} · ${matrix[c.id].length}`),
      h('p', { class: 'panel-note' }, c.advice),
      h('ul', {}, matrix[c.id].slice(0, 6).map((d) => h('li', {},
        `${d.name} — ${d.sold_quantity} sold, ${currency(d.margin_minor)} margin`)))))),
    h('header', { class: 'panel-head' },
      h('div', { class: 'panel-head-text' }, h('h3', {}, 'Dish costs')),
      h('input', {
        type: 'search', id: 'insights-search', placeholder: 'Search dishes', 'aria-label': 'Search dishes', value: state.insights.search,
        oninput: (event) => { state.insights.search = event.target.value; renderPreservingFocus(); },
      })),
    insightsTable('dish-costs', {
      filter: search ? matches : null,
      cells: {
        cost: (d) => (d.has_recipe ? `${currency(d.cost_minor)}${d.estimated_inputs ? ' *' : ''}` : 'No recipe'),
      },
      rowProps: (d) => ({ class: overSet.has(d) ? 'row-over' : '', 'data-dish': d.name }),
    }),
    h('p', { class: 'panel-note' }, `* uses at least one estimated ingredient price. ${costing.note ?? ''}`),
    h('header', { class: 'panel-head' }, h('div', { class: 'panel-head-text' }, h('h3', {}, 'Ingredient prices & planning'))),
    insightsTable('ingredient-prices', {
      cells: { cost: (i) => (i.plan.cost_minor ? `${currency(i.plan.cost_minor)} / ${costUnitLabel(i.base_unit)}${i.plan.cost_is_estimate ? ' (est.)' : ''}` : 'Not set') },
      action: { label: 'Edit', cell: (i) => button('Edit', () => showPlanForm(i), 'button small plan-edit', { disabled: state.insights.busy, 'data-ingredient': i.id }) },
    }));
}

const STATUS_TAGS = Object.freeze({ order_now: 'red', order_soon: 'amber' });

export function renderReorder() {
  const ins = state.insights;
  const lines = ins.reorder.lines ?? [];
  const due = lines.filter((l) => l.status === 'order_now' || l.status === 'order_soon');
  const urgent = due.filter((l) => l.status === 'order_now');
  const addable = (list) => list.filter(isDueLine);
  const locked = writeLocked();
  return h('section', { class: 'insights-tab', id: 'insights-reorder' },
    periodHeading('reorder', 'Stock use'),
    h('div', { class: 'figures insights-figures' },
      figure('Order now', urgent.length, 'Below the reorder point', urgent.length > 0),
      figure('Order soon', due.length - urgent.length, 'Within two days of the reorder point'),
      figure('Estimated spend', currency(ins.reorder.estimated_total_minor), 'For every suggested line')),
    ins.reorderLeft ? h('div', { class: 'banner banner-warning', role: 'status', id: 'reorder-pending' },
      h('p', {}, `${ins.reorderLeft.length} ${ins.reorderLeft.length === 1 ? 'suggestion is' : 'suggestions are'} waiting; the first may already have been added.`),
      button('Retry same action', () => retryReorderRequests(), 'button', { id: 'reorder-retry', disabled: ins.busy || state.mutation })) : null,
    h('div', { class: 'insights-actions' },
      button(`Add ${addable(urgent).length} urgent to supply list`, () => addReorderRequests(addable(urgent)), 'button primary',
        { id: 'reorder-add-urgent', disabled: !addable(urgent).length || locked || Boolean(ins.reorderLeft) }),
      button('Add all suggestions', () => addReorderRequests(addable(due)), 'button',
        { id: 'reorder-add-all', disabled: !addable(due).length || locked || Boolean(ins.reorderLeft) }),
      button('Copy order list', () => copyOrderList(), 'button', { id: 'reorder-copy', disabled: !addable(due).length })),
    insightsTable('reorder-lines', {
      cells: {
        status: (l) => h('span', { class: `tag inventory-tag-${STATUS_TAGS[l.status] ?? 'green'}` }, readable(l.status)),
      },
      rowProps: (l) => ({ 'data-status': l.status, 'data-ingredient': l.ingredient_id }),
      action: { label: 'Add', cell: (l) => (isDueLine(l) ? button('Add', () => addReorderRequests([l]), 'button small reorder-add',
        { disabled: locked || Boolean(ins.reorderLeft), 'data-ingredient': l.ingredient_id }) : '') },
    }),
    h('p', { class: 'panel-note' }, ins.reorder.note ?? ''));
}

export function renderBudget() {
  const ins = state.insights;
  const f = ins.foodCost;
  const movement = [['Opening stock', f.opening_stock_minor], ['+ Purchases received', f.purchases_minor],
    ['+ Other stock entries', f.stock_entries_minor], ['\u2212 Closing stock', f.closing_stock_minor],
    ['= Food consumed', f.food_cost_minor], ['of which recorded waste', f.waste_minor]];
  const categories = Object.keys(f.purchases_by_category ?? {}).length;
  const warning = foodCostWarning(f);
  return h('section', { class: 'insights-tab', id: 'insights-budget' },
    periodHeading('budget', 'Food cost'),
    h('div', { class: 'figures insights-figures' },
      figure('Net F&B sales', currency(f.net_sales_minor), `${counted(f.order_count, 'order')} · after discounts, refunds and tax`),
      figure('Actual food cost', percent(f.food_cost_bp), `${currency(f.food_cost_minor)} · target ${percent(f.target_food_cost_bp)}`,
        f.food_cost_bp > f.target_food_cost_bp || Boolean(warning), 'figure-food-cost'),
      figure('Recipe (ideal) cost', percent(f.theoretical_food_cost_bp), currency(f.theoretical_cost_minor)),
      figure('Variance', currency(f.variance_minor), f.variance_minor > 0 ? 'Waste, over-portioning or unrecorded use' : 'Within recipe cost',
        f.variance_minor * 10 > f.theoretical_cost_minor),
      figure('Purchase budget', currency(f.budget_minor), `${percent(f.budget_used_bp)} used · ${currency(f.purchases_minor)} bought`,
        f.budget_used_bp > 10000),
      figure('Projected sales', currency(f.projected_sales_minor),
        f.monthly_sales_target_minor ? `Target ${currency(f.monthly_sales_target_minor)}` : 'At the current daily run-rate')),
    warning ? h('div', { class: 'banner banner-warning', role: 'status', id: 'food-cost-warning' }, h('p', {}, `Actual food cost ${percent(f.food_cost_bp)}. ${warning}`)) : null,
    h('div', { class: `budget-meter${f.budget_used_bp > 10000 ? ' over' : ''}` },
      h('span', { class: 'insights-bar' }, h('span', { style: `width: ${Math.min(100, f.budget_used_bp / 100)}%` })),
      h('p', { class: 'panel-note' }, `${percent(f.budget_used_bp)} of purchase budget used`)),
    h('h3', {}, 'Stock movement'),
    h('dl', { class: 'stock-movement', id: 'stock-movement' }, movement.map(([label, value]) => h('div', {},
      h('dt', {}, label), h('dd', {}, currency(value))))),
    categories ? [h('h3', {}, 'Purchases by category'), insightsTable('purchases-by-category')] : null,
    renderTargetsForm(),
    h('p', { class: 'panel-note' }, f.note ?? ''));
}

export function renderWastage() {
  const ins = state.insights;
  const w = ins.wastage;
  const risk = w.spoilage_risk ?? [];
  const atRisk = risk.reduce((sum, r) => sum + r.at_risk_minor, 0);
  const heights = barHeights(w.daily_minor);
  const ingredients = w.ingredients ?? [];
  return h('section', { class: 'insights-tab', id: 'insights-wastage' },
    periodHeading('wastage', 'Waste'),
    h('div', { class: 'figures insights-figures' },
      figure(`Waste, ${counted(w.days, 'day')}`, currency(w.total_minor), `${counted(ingredients.length, 'ingredient')} affected`, w.total_minor !== 0),
      figure('Forecast, next 7 days', currency(w.forecast_next_7_days_minor), 'If nothing changes'),
      figure('Spoilage risk', risk.length, risk.length ? `${currency(atRisk)} of stock may expire first` : 'No stock outlasts its shelf life', risk.length > 0)),
    h('div', { class: 'insights-actions' },
      button('Log waste', () => showWasteForm(), 'button primary', { id: 'insights-log-waste', disabled: ins.busy || state.mutation })),
    h('h3', {}, 'Daily waste value'),
    h('div', { class: 'waste-chart', role: 'img', 'aria-label': 'Daily waste value' },
      heights.map((height, i) => h('span', { style: `height: ${Math.max(2, height)}%`, title: currency(w.daily_minor[i]) }))),
    risk.length ? h('div', { class: 'banner banner-warning', id: 'spoilage-warning' }, h('p', {},
      `Use or run down first: ${risk.map((r) => `${r.name} (${friendlyQuantity(r.at_risk_micros, r.base_unit)} beyond ${r.shelf_life_days}-day shelf life)`).join('; ')}.`)) : null,
    ingredients.length ? [h('h3', {}, 'Waste by reason'), insightsTable('waste-reasons'),
      h('h3', {}, 'Waste by ingredient'), insightsTable('waste-ingredients')]
      : empty('No waste logged', 'Log spoilage, plate waste and breakage here so it shows in food cost and the forecast.'),
    h('p', { class: 'panel-note' }, w.note ?? ''));
}

const PANELS = { costing: renderCosting, reorder: renderReorder, budget: renderBudget, wastage: renderWastage };

function renderInsights() {
  const ins = state.insights;
  if (!insightsAvailable()) {
    return h('section', { class: 'view view-insights' },
      empty('Insights unavailable', 'Insights are for owners and managers on this outlet.'));
  }
  // A fresh screen state (after an outlet switch) starts its own read.
  if (!ins.costing && !ins.loading && !ins.error && !ins.requested) {
    ins.requested = true;
    queueMicrotask(() => loadInsights());
  }
  const heading = pageHeading('KNOW WHERE EVERY RUPEE GOES', 'Insights.',
    'Recipe costs, what to order next, food cost against budget, and where stock is being wasted. Figures use the ingredient prices you set; estimates are flagged.',
    button('Refresh insights', () => loadInsights(), 'button', { id: 'insights-refresh', disabled: ins.loading }));
  const error = ins.error ? h('div', { class: 'banner banner-alert', role: 'alert', id: 'insights-error' },
    h('p', {}, ins.error), button('Retry', () => loadInsights(), 'button', { disabled: ins.loading })) : null;
  if (!ins.costing) {
    const waiting = ins.loading || !ins.error;
    return h('section', { class: 'view view-insights' }, heading, error, waiting
      ? h('div', { class: 'loading-panel', role: 'status' }, h('span', { class: 'spinner', 'aria-hidden': 'true' }), 'Working out costs, stock cover and waste…')
      : empty('No insights yet', 'Refresh to calculate insights for this outlet.'));
  }
  // The tab list holds only its tabs; the download and the status sit beside it.
  const tabs = h('div', { class: 'tabs insights-tabs' },
    h('div', { class: 'tabs', role: 'tablist', 'aria-label': 'Insights' },
      INSIGHT_TABS.map(({ id, label }) => h('button', {
        type: 'button', role: 'tab', class: `tab${ins.tab === id ? ' active' : ''}`, id: `insights-tab-${id}`,
        'aria-selected': ins.tab === id ? 'true' : 'false', onclick: () => { ins.tab = id; renderPreservingFocus(); },
      }, label))),
    button('Download PDF', () => downloadInsightPDF(), 'button insights-pdf',
      { id: 'insights-pdf', title: 'Download this tab as a branded PDF', disabled: Boolean(ins.pdfBusy) }),
    ins.loading ? h('span', { class: 'panel-note', role: 'status' }, 'Refreshing…') : null);
  const ready = { costing: ins.costing, reorder: ins.reorder, budget: ins.foodCost, wastage: ins.wastage }[ins.tab];
  return h('section', { class: 'view view-insights' }, heading, error, tabs,
    ready ? PANELS[ins.tab]() : empty('No insights yet', 'Refresh to calculate insights for this outlet.'));
}

registerView('insights', {
  render: renderInsights,
  // The periodic refresh leaves insights alone; the refresh button reloads them.
  read: (manual) => (manual ? loadInsights() : undefined),
  load: () => loadInsights(),
});
