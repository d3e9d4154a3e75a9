// The counter: menu, the selected table's draft, preparation entries and
// sending the order to the kitchen exactly once. The captain's "Take an
// order" is the same screen with its own heading and source.
import { cartCount, isOpen, lineIdentity, newKey, MAX_LINE_QUANTITY } from '../../../rules/core.js';
import { dietaryKind, dietaryLabels, dishInitials, menuCategories, tokenNumber, orderRecord } from '../../../rules/records.js';
import { hasOptions, optionSummary, unitPrice } from '../../../rules/options.js';
import { modifiersFromText } from '../../../rules/kds.js';
import { coursePicker } from '../../ground/course-picker.js';
import {
  ALL_ITEMS, filterMenu, searchText, stockNotice, addButtonText, canSell, dietaryTitle, counterFigures, tableOptionLabel,
  unitsInDraft, submitLabel, headingDate, staffOrderBody, quoteLine,
} from '../../../rules/counter.js';
import { isServicePoint } from '../../../rules/service-points.js';
import { state, currentOutlet } from '../../ground/state.js';
import { h, button, field, empty, currency } from '../../ground/dom.js';
import { toast } from '../../services/feedback.js';
import { render, renderPreservingFocus, focusLost } from '../../ground/render.js';
import { api } from '../../services/requests.js';
import { refresh } from '../../flows/refresh.js';
import { navigate } from '../../flows/actions.js';
import { registerView, ask, offered } from '../../ground/registry.js';
import { region } from '../../ground/regions.js';
import { pager } from '../../ground/paging.js';
import { counterPoints, draft, cartLocked, selectedTarget, addItem, changeQuantity } from '../../flows/drafts.js';

const ART_VARIANTS = 5;

function staffSource() {
  return state.mode === 'captain' ? 'captain' : 'pos';
}

// Money the server sent may be missing or malformed; one bad figure shows a
// dash instead of stopping the whole page from rendering.
function amount(value) {
  return Number.isSafeInteger(value) ? currency(value) : '—';
}

function dishOf(id) {
  return menuIndex().byId.get(id);
}

// Derived from the menu once per menu answer, not once per keystroke.
let indexed = { menu: null };
function menuIndex() {
  if (indexed.menu !== state.menu) {
    const categories = menuCategories(state.menu);
    indexed = {
      menu: state.menu,
      categories,
      position: new Map(categories.map((name, i) => [name, i + 1])),
      search: new Map(state.menu.map((item) => [item, searchText(item)])),
      byId: new Map(state.menu.map((item) => [item.id, item])),
    };
  }
  return indexed;
}

// ---- changes to the draft ----

// Typing edits the line in place without a render, so the caret stays put.
function editLine(identity, change) {
  if (cartLocked()) return;
  const line = draft().items.find((l) => lineIdentity(l) === identity);
  if (line) change(line);
}

// ---- sending ----

function sentToast(order) {
  const token = tokenNumber(order.service) !== null ? counterPoints.tokenLabel(order) : '';
  return token ? `${token} · sent to the kitchen` : `${order.number} is confirmed and sent to the kitchen`;
}

/** Sends the draft, or resends its pending request unchanged. */
export async function submitOrder() {
  if (state.sending) return;
  const current = draft();
  if (!current.items.length) return;
  const target = selectedTarget();
  if (!target) return;
  if (!current.pending) {
    let body;
    try {
      body = staffOrderBody(current, target, staffSource());
    } catch (error) {
      state.error = error.message;
      renderPreservingFocus();
      return;
    }
    // A copy of its own: later edits of the draft can never reach a retry.
    current.pending = Object.freeze({ key: newKey(), body: deepFreeze(structuredClone(body)) });
  }
  const { key, body } = current.pending;
  state.sending = true;
  state.error = '';
  renderPreservingFocus();
  try {
    const answer = await api('/orders', { method: 'POST', body, key });
    current.items = [];
    current.notes = '';
    current.guest_name = '';
    current.pending = null;
    const order = orderRecord(answer);
    state.orders = [order, ...state.orders.filter((o) => o.id !== order.id)];
    // A token order is paid first: its toast offers the bill at once.
    const settle = order.service && offered('settle-order')
      ? { label: 'Settle bill', run: () => ask('settle-order', order) } : undefined;
    toast(sentToast(order), settle);
  } catch (error) {
    // Only a certain refusal frees the draft; otherwise the order may exist.
    if (!error?.uncertain) current.pending = null;
    state.error = error?.message ?? String(error);
    toast(state.error);
  } finally {
    state.sending = false;
    render();
    // The send button is disabled with the draft empty: the next order starts at the search.
    if (focusLost()) document.getElementById('menu-search')?.focus();
    if (state.session) refresh(false);
  }
}

function deepFreeze(value) {
  if (value && typeof value === 'object') {
    for (const entry of Object.values(value)) deepFreeze(entry);
    Object.freeze(value);
  }
  return value;
}

// ---- the screen ----

function outletDay() {
  return headingDate(new Date(), currentOutlet()?.timezone ?? '');
}

function heading(day) {
  const captain = state.mode === 'captain';
  return h('header', { class: 'page-heading counter-heading' },
    h('div', { class: 'page-heading-text' },
      h('p', { class: 'eyebrow' }, 'A LITTLE HOSPITALITY GOES A LONG WAY'),
      h('h1', { tabindex: '-1' }, captain ? 'Make their table happy.' : 'What’s on the menu?'),
      h('p', { class: 'subtitle' }, 'Select a table, build an order, and let the kitchen take it from here.')),
    h('p', { class: 'counter-date' }, day));
}

function figures() {
  const f = counterFigures(state.tables, state.orders);
  const figure = (label, value) => h('div', { class: 'figure' },
    h('span', { class: 'figure-label' }, label), h('strong', { class: 'figure-value' }, value));
  return h('div', { class: 'counter-figures' },
    figure('Tables in service', `${f.inService}/${f.tables}`),
    figure('With the kitchen', String(f.withKitchen)),
    figure('Ready to settle', String(f.readyToSettle)));
}

function targetSelect() {
  const points = counterPoints.list();
  const tableOptions = state.tables.map((table) => h('option', { value: table.id, selected: table.id === state.selectedTable },
    tableOptionLabel(table)));
  const known = state.tables.some((t) => t.id === state.selectedTable) || isServicePoint(points, state.selectedTable);
  return h('select', {
    id: 'table-select',
    class: 'table-select',
    disabled: state.sending,
    onchange: (event) => {
      state.selectedTable = event.target.value;
      renderPreservingFocus();
    },
  },
  known ? null : h('option', { value: '', selected: true }, 'Choose a table'),
  points.length
    ? [
      h('optgroup', { label: 'Counter & takeaway' }, points.map((point) => h('option',
        { value: point.id, selected: point.id === state.selectedTable }, `${point.label} · token order`))),
      h('optgroup', { label: 'Tables' }, tableOptions),
    ]
    : tableOptions);
}

function targetBar() {
  return h('div', { class: 'target-bar' },
    h('label', { class: 'target-label', for: 'table-select' }, 'Taking an order for'),
    targetSelect(),
    button('View tables', () => navigate('tables'), 'button ghost'));
}

function categoryChips() {
  const { categories } = menuIndex();
  return h('div', { class: 'category-chips', role: 'toolbar', 'aria-label': 'Menu categories' },
    [ALL_ITEMS, ...categories].map((name, i) => h('button', {
      type: 'button',
      id: `category-${i}`,
      class: `chip${state.category === name ? ' active' : ''}`,
      'aria-pressed': state.category === name ? 'true' : 'false',
      onclick: () => {
        state.category = name;
        renderPreservingFocus();
      },
    }, name)));
}

function dishArt(item) {
  if (item.image_url) {
    return h('div', { class: 'dish-art' }, h('img', { src: item.image_url, alt: '', loading: 'lazy', decoding: 'async' }));
  }
  const variant = (menuIndex().position.get(item.category) ?? 0) % ART_VARIANTS;
  return h('div', { class: `dish-art art-${variant}`, 'aria-hidden': 'true' },
    h('span', { class: 'dish-initials' }, dishInitials(item.name)));
}

const DIET_CLASS = { veg: 'veg', vegan: 'vegan', nonveg: 'nonveg', '': 'unknown' };

function menuCard(item, units, locked) {
  const notice = stockNotice(item);
  const add = addButtonText(item);
  const labels = dietaryLabels(item);
  return h('li', { class: `menu-card${canSell(item) ? '' : ' unavailable'}` },
    dishArt(item),
    h('div', { class: 'dish-body' },
      h('div', { class: 'dish-meta' },
        h('span', { class: `diet-mark diet-${DIET_CLASS[dietaryKind(item)]}`, title: dietaryTitle(item), role: 'img', 'aria-label': dietaryTitle(item) }),
        h('span', { class: 'menu-category' }, item.category),
        units ? h('span', { class: 'in-draft', 'aria-label': `${units} in this order` }, `${units} in order`) : null),
      h('strong', { class: 'menu-name' }, item.name),
      notice ? h('p', { class: 'stock-notice' }, notice) : null,
      labels.length ? h('ul', { class: 'dish-labels' }, labels.map((label) => h('li', {}, label))) : null,
      h('p', { class: 'dish-desc' }, item.description || item.category),
      h('div', { class: 'dish-foot' },
        h('span', { class: 'menu-price' }, amount(item.price_minor)),
        hasOptions(item) ? h('span', { class: 'dish-options' }, 'Options') : null,
        h('button', {
          type: 'button',
          id: `add-${item.id}`,
          class: canSell(item) ? 'add-button' : 'add-button sold-out',
          'aria-label': add.label,
          title: add.label,
          disabled: !canSell(item) || locked,
          onclick: () => addItem(item),
        }, add.text))));
}

// A card is rebuilt only when what it shows changes, so a keystroke over a
// long menu reuses the nodes of every dish it still shows. Records are
// replaced (never changed) by each menu read, which drops their cards.
const cards = new WeakMap();

function cachedCard(item, units, locked) {
  const hit = cards.get(item);
  if (hit && hit.units === units && hit.locked === locked) return hit.node;
  const node = menuCard(item, units, locked);
  cards.set(item, { node, units, locked });
  return node;
}

const paging = pager(48, 'dishes');

// The dishes the category and search show, kept while neither nor the menu changes.
let filtered = { inputs: [] };
function shownDishes(index) {
  const inputs = [state.menu, state.category, state.search];
  if (!inputs.every((value, i) => value === filtered.inputs[i])) {
    filtered = { inputs, shown: filterMenu(state.menu, state.category, state.search, index.search) };
  }
  return filtered.shown;
}

function menuList(shown, current, locked, limit) {
  if (!shown.length) {
    return empty('Nothing on this menu yet', state.search ? 'Try another search or category.' : 'Available menu items will appear here.');
  }
  const units = new Map();
  for (const line of current.items) units.set(line.menu_item_id, unitsInDraft(current.items, line.menu_item_id));
  const drawn = shown.slice(0, limit);
  return h('ul', { class: 'menu-grid' }, drawn.map((item) => cachedCard(item, units.get(item.id) ?? 0, locked)),
    shown.length > drawn.length ? paging.more(shown.length - drawn.length, { className: 'menu-more', id: 'menu-more' }) : null);
}

function searchField() {
  return h('input', {
    id: 'menu-search', class: 'search', type: 'search', placeholder: 'Search the menu…',
    'aria-label': 'Search the menu', value: state.search, autocomplete: 'off',
    oninput: (event) => {
      state.search = event.target.value;
      renderPreservingFocus();
    },
  });
}

// A keystroke in the search changes only the list (and the count beside
// the heading); the field itself stays, with its caret.
function menuPanel(current, locked) {
  const index = menuIndex();
  const shown = shownDishes(index);
  const limit = paging.limit(`${state.category}\u0000${state.search}\u0000${state.outlet}`);
  const chips = region('counter-chips', [index.categories, state.category], categoryChips);
  const title = state.category === ALL_ITEMS ? 'The menu' : state.category;
  const count = region('counter-menu-heading', [title, shown.length],
    () => h('h2', { class: 'menu-heading' }, title, ' ', h('span', { class: 'menu-count' }, `${shown.length}`)));
  const search = region('counter-search', [], searchField);
  if (search.value !== state.search) search.value = state.search;
  const list = region('counter-menu-list', [shown, limit, current, current.items, locked, state.session],
    () => menuList(shown, current, locked, limit));
  return region('counter-menu', [], () => h('section', { class: 'menu-panel', 'aria-label': 'Menu' },
    chips, h('div', { class: 'menu-toolbar' }, count, search), list));
}

function openTickets(target) {
  const open = state.orders.filter((order) => order.table_id === target.id && isOpen(order));
  if (!open.length) return null;
  const sum = open.reduce((total, order) => (total === null || !Number.isSafeInteger(order.total_minor) ? null : total + order.total_minor), 0);
  return h('p', { class: 'open-tickets' },
    `${open.length} open ${open.length === 1 ? 'ticket' : 'tickets'} · ${amount(sum)}`,
    button('View', () => {
      state.orderFilter = target.id;
      navigate('orders');
    }, 'button small ghost'));
}

function lineAmount(line, dish) {
  if (!dish) return { each: null, total: 0 };
  const each = unitPrice(dish, line.options);
  return { each, total: each === null ? null : each * line.quantity };
}

function preparationPanel(line, id, locked) {
  const open = line.prepOpen === true;
  const panelId = `prep-${id}`;
  return h('div', { class: `prep${open ? ' open' : ''}` },
    h('button', {
      type: 'button', class: 'prep-toggle', id: `prep-toggle-${id}`, 'aria-expanded': open ? 'true' : 'false',
      'aria-controls': panelId,
      onclick: () => {
        line.prepOpen = !open;
        renderPreservingFocus();
      },
    }, 'Course, preparation & allergens',
    line.course || line.modifiers?.length || line.allergen_notes ? h('span', { class: 'prep-set', 'aria-hidden': 'true' }, ' •') : null),
    open ? h('div', { class: 'prep-body', id: panelId },
      field('Course', coursePicker(`course-${id}`, line.course,
        (course) => editLine(id, (l) => { l.course = course; }), true, locked)),
      field('Preparation requests', h('textarea', {
        id: `modifiers-${id}`, rows: 2, maxlength: 2420, placeholder: 'One request per line', disabled: locked,
        value: line.modifiersText ?? (line.modifiers ?? []).join('\n'),
        oninput: (event) => editLine(id, (l) => {
          l.modifiersText = event.target.value;
          l.modifiers = modifiersFromText(event.target.value);
        }),
      }), 'Notes only. No priced add-ons or extra charges. Up to 20 requests, 120 characters each.'),
      field('Allergen note', h('textarea', {
        id: `allergen-${id}`, rows: 2, maxlength: 1000, placeholder: 'Tell the kitchen about an allergy', disabled: locked,
        value: line.allergen_notes ?? '',
        oninput: (event) => editLine(id, (l) => { l.allergen_notes = event.target.value; }),
      }), 'Speak with staff to confirm any allergy requirements.')) : null);
}

function cartLine(line, locked) {
  const id = lineIdentity(line);
  const dish = dishOf(line.menu_item_id);
  const figures = lineAmount(line, dish);
  const hasChoices = Array.isArray(line.options) && line.options.length > 0;
  return h('li', { class: 'cart-line' },
    h('div', { class: 'line-head' },
      h('div', { class: 'line-text' },
        h('strong', { class: 'line-name' }, dish ? dish.name : 'Unavailable item'),
        hasChoices
          ? h('span', { class: 'line-sub' }, optionSummary(line.options, amount), h('br', {}), `${amount(figures.each)} each`)
          : h('span', { class: 'line-sub' }, dish ? amount(dish.price_minor) : '')),
      h('strong', { class: 'line-amount' }, amount(figures.total))),
    h('div', { class: 'line-controls' },
      h('input', {
        id: `note-${id}`, class: 'line-note', type: 'text', maxlength: 200, placeholder: 'Add an item note',
        'aria-label': 'Item note', value: line.notes ?? '', disabled: locked,
        oninput: (event) => editLine(id, (l) => { l.notes = event.target.value; }),
      }),
      h('div', { class: 'stepper', role: 'group', 'aria-label': 'Quantity' },
        h('button', {
          type: 'button', id: `remove-${id}`, class: 'step', 'aria-label': 'One fewer', disabled: locked,
          onclick: () => changeQuantity(id, -1),
        }, '−'),
        h('span', { class: 'step-value', 'aria-live': 'polite' }, String(line.quantity)),
        h('button', {
          type: 'button', id: `plus-${id}`, class: 'step', 'aria-label': 'One more',
          disabled: locked || line.quantity >= MAX_LINE_QUANTITY,
          onclick: () => changeQuantity(id, 1),
        }, '+'))),
    preparationPanel(line, id, locked));
}

// cartTotal's estimate over the indexed menu (not a fresh lookup of every
// dish per render); 0 while a dish has left the menu or lacks a price.
function estimate(items) {
  let total = 0;
  for (const line of items) {
    const dish = dishOf(line.menu_item_id);
    const each = dish ? unitPrice(dish, line.options) : null;
    if (each === null) return 0;
    total += each * line.quantity;
  }
  return total;
}

// On a narrow window the order is a drawer over the foot of the menu: its
// total and send stay in view, its lines open on request.
let drawerOpen = false;

function drawerToggle() {
  return h('button', {
    type: 'button', id: 'cart-toggle', class: 'button small ghost cart-toggle',
    'aria-expanded': drawerOpen ? 'true' : 'false', 'aria-controls': 'cart-scroll',
    onclick: () => {
      drawerOpen = !drawerOpen;
      renderPreservingFocus();
    },
  }, drawerOpen ? 'Hide order' : 'Show order');
}

// ---- the edge's quote of the draft ----

const QUOTE_DELAY_MS = 400;
// The last body quoted or asked for, and its line once answered.
const quote = { key: '', line: '', timer: null };

// Asks the edge for the draft's bill a moment after the draft last changed;
// a stale or failed answer shows nothing rather than a wrong figure.
function quotedLine(current, target) {
  let key = '';
  if (current.items.length && target && !current.pending) {
    try {
      key = JSON.stringify(staffOrderBody(current, target, staffSource()));
    } catch {
      key = '';
    }
  }
  if (key !== quote.key) {
    quote.key = key;
    quote.line = '';
    clearTimeout(quote.timer);
    if (key) {
      quote.timer = setTimeout(async () => {
        try {
          const answer = await api('/orders/quote', { method: 'POST', body: JSON.parse(key) });
          if (quote.key !== key) return;
          quote.line = quoteLine(answer?.quote, currency);
          renderPreservingFocus();
        } catch {
          // The menu-price estimate stands alone.
        }
      }, QUOTE_DELAY_MS);
    }
  }
  return quote.line;
}

function cartPanel(current, target, locked) {
  const units = cartCount(current.items);
  const total = estimate(current.items);
  const quoted = quotedLine(current, target);
  const pendingShown = current.pending && !state.sending;
  return h('aside', { class: `cart-panel${drawerOpen ? ' open' : ''}`, 'aria-label': 'Current order' },
    h('header', { class: 'cart-head' },
      h('p', { class: 'eyebrow' }, 'CURRENT ORDER'),
      h('h2', {}, target ? target.label : 'Choose a table'),
      h('p', { class: 'cart-count' }, `${units} ${units === 1 ? 'item' : 'items'}`),
      drawerToggle(),
      target ? openTickets(target) : null),
    h('div', { class: 'cart-scroll', id: 'cart-scroll' }, current.items.length
      ? h('ul', { class: 'cart-lines' }, current.items.map((line) => cartLine(line, locked)))
      : h('div', { class: 'cart-empty' },
        h('strong', {}, 'A fresh start'),
        h('p', {}, 'Add something delicious from the menu. Your order will appear here.')),
    target?.point && counterPoints.serviceChoice ? counterPoints.serviceChoice(current, locked) : null,
    h('div', { class: 'cart-fields' },
      field('Guest name (optional)', h('input', {
        id: 'guest-name', type: 'text', maxlength: 100, placeholder: 'Name for the order', value: current.guest_name,
        disabled: locked,
        oninput: (event) => { if (!cartLocked()) current.guest_name = event.target.value; },
      })),
      field('Kitchen note', h('textarea', {
        id: 'kitchen-notes', rows: 2, maxlength: 500, placeholder: 'Allergies, preferences, or a special request…',
        value: current.notes, disabled: locked,
        oninput: (event) => { if (!cartLocked()) current.notes = event.target.value; },
      })))),
    h('footer', { class: 'cart-foot' },
      h('dl', { class: 'cart-totals' },
        h('div', {}, h('dt', {}, 'Subtotal'), h('dd', {}, amount(total))),
        h('div', { class: 'grand' }, h('dt', {}, 'Order total'), h('dd', {}, amount(total)))),
      h('p', { class: 'cart-hint' }, 'Menu-price estimate. The server confirms your final total.'),
      quoted ? h('p', { class: 'cart-quote', id: 'cart-quote', role: 'status' }, quoted) : null,
      pendingShown
        ? h('p', { class: 'pending-warning', role: 'status' },
          'Confirmation is pending. Retry safely with the same request; your draft is locked to prevent duplicates.')
        : null,
      h('button', {
        type: 'button', id: 'submit-order', class: `button primary submit${current.pending ? ' retry' : ''}`,
        disabled: state.sending || !current.items.length || !target,
        'aria-busy': state.sending ? 'true' : 'false',
        onclick: () => submitOrder(),
      },
      state.sending ? h('span', { class: 'spinner', 'aria-hidden': 'true' }) : null,
      submitLabel({ sending: state.sending, pending: Boolean(current.pending), guest: false })),
      h('p', { class: 'cart-assurance' }, 'Confirmed by your outlet before it reaches the kitchen')));
}

// What the cart shows of its draft beyond the lines' identities: lines and
// the draft's own fields are changed in place by some controls.
function draftShown(current) {
  return `${current.service_type ?? ''}\u0000${current.items.map((line) => `${lineIdentity(line)}:${line.quantity}:${line.prepOpen === true}`).join('|')}`;
}

function pointsShown() {
  return counterPoints.list().map((point) => `${point.id}\u0001${point.label}`).join('\u0002');
}

/** The counter view (pos) and the captain's "Take an order". */
export function renderCounter() {
  const current = draft();
  const locked = cartLocked();
  const target = selectedTarget();
  const head = region('counter-heading', [state.mode, outletDay()], () => heading(outletDay()));
  const figs = region('counter-figures', [state.tables, state.orders], figures);
  const bar = region('counter-target', [state.tables, state.selectedTable, state.sending, pointsShown()], targetBar);
  const menu = menuPanel(current, locked);
  const cart = region('counter-cart', [
    current, current.items, current.pending, draftShown(current), state.sending, locked, target?.id, target?.label,
    target?.point, state.orders, state.menu, state.session, counterPoints.serviceChoice, drawerOpen,
  ], () => cartPanel(current, target, locked));
  return region('counter', [], () => h('section', { class: 'view view-counter' },
    head, figs, bar, h('div', { class: 'counter-body' }, menu, cart)));
}

registerView('counter', { render: renderCounter });
