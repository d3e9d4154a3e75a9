// The view registry's defaults: what each area shows until its module plugs
// in, and the unavailable states that the frame decides.
import { state } from './state.js';
import { h, empty, pageHeading, currency } from './dom.js';
import { views } from './registry.js';
import { viewTitle, UNAVAILABLE } from './rules.js';
import { currentCapabilities } from './shell.js';
import { renderPreservingFocus } from './render.js';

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

function matches(item, search) {
  const text = [item.name, item.description, item.category].filter(Boolean).join(' ').toLowerCase();
  return text.includes(search.trim().toLowerCase());
}

// Until the counter module arrives the counter lists the menu read-only, so
// staff can see what the workspace holds.
function menuPreview() {
  const items = state.menu.filter((item) => matches(item, state.search));
  return h('section', { class: 'view view-counter' },
    pageHeading(state.mode === 'captain' ? 'TABLE SERVICE' : 'COUNTER', 'The menu',
      `${items.length} ${items.length === 1 ? 'dish' : 'dishes'}`,
      h('input', {
        id: 'menu-search', class: 'search', type: 'search', placeholder: 'Search the menu…',
        'aria-label': 'Search the menu', value: state.search, autocomplete: 'off',
        oninput: (event) => {
          state.search = event.target.value;
          renderPreservingFocus();
        },
      })),
    items.length
      ? h('ul', { class: 'menu-grid' }, items.map((item) => h('li', { class: 'menu-card' },
        h('span', { class: 'menu-category' }, item.category ?? ''),
        h('strong', { class: 'menu-name' }, item.name ?? ''),
        h('span', { class: 'menu-price' }, Number.isSafeInteger(item.price_minor) ? currency(item.price_minor) : ''))))
      : empty('Nothing on this menu yet', state.search ? 'Try another search or category.' : 'Available menu items will appear here.'));
}

export function renderView(view) {
  const missing = unavailable(view);
  if (missing) return h('section', { class: 'view' }, empty(...missing));
  const registered = views.get(view);
  if (registered) return registered.render();
  if (view === 'counter') return menuPreview();
  return placeholder(view);
}
