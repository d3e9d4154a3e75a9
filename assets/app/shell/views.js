// The view registry's defaults: what each area shows until its module plugs
// in, and the unavailable states that the frame decides.
import { state } from '../ground/state.js';
import { h, empty, pageHeading } from '../ground/dom.js';
import { views } from '../ground/registry.js';
import { viewTitle, UNAVAILABLE } from '../ground/rules.js';
import { currentCapabilities } from '../ground/access.js';

// A view whose feature the authority lacks shows its empty state instead.
function unavailable(view) {
  const caps = currentCapabilities();
  const missing = (view === 'inventory' && !caps.inventory)
    || (view === 'insights' && !caps.insights)
    || (view === 'report' && !caps.reports)
    || (view === 'settings' && !caps.workspace);
  return missing ? UNAVAILABLE[view] : null;
}

const COMING = {
  counter: 'Menu, cart and kitchen tickets for the selected table.',
  tables: 'The floor with every table, its open orders and totals.',
  orders: 'Open orders, settlement and bills.',
  kitchen: 'Station tickets with their clocks and actions.',
  inventory: 'Ingredients, recipes, stock and purchase requests.',
  insights: 'Dish costing, reorder list, budget and wastage.',
  report: 'The outlet’s daily report.',
  cash: 'Cash shifts with opening and closing counts.',
  settings: 'Menu, tables, taxes, staff and channels.',
};

function placeholder(view) {
  return h('section', { class: 'view view-placeholder' },
    pageHeading(state.session?.tenant?.brand_name ?? '', viewTitle(view, state.mode)),
    empty(`${viewTitle(view, state.mode)} is on its way`, COMING[view] ?? ''));
}

export function renderView(view) {
  const missing = unavailable(view);
  if (missing) return h('section', { class: 'view' }, empty(...missing));
  const registered = views.get(view);
  if (registered) return registered.render();
  return placeholder(view);
}
