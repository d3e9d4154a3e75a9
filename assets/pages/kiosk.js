// Self-order page for kiosk tablets (/kiosk/…), counter QR on a guest's
// phone (/scan/…) and table links. Talks to the edge without a session; the
// link's token is the only credential.
import { h, deviceBrandColor, pathCapability, edgeFetch } from '../web/device.js';
import { money, MAX_LINE_QUANTITY } from '../rules/core.js';
import { printInRoot } from '../web/print-page.js';
import { hasOptions, ruleLabel, toggleChoice, selectionError, chosenOptions, unitPrice, lineKey, optionSummary,
  defaultSelection } from '../rules/options.js';
import { SERVICE_TYPES } from '../rules/service-points.js';
import { kioskLines, kioskItems, kioskTotal, kioskCount, kioskDishCount, kioskChange,
  selfOrderTaxNote, selfOrderStage, selfOrderFinished } from '../rules/self-order.js';

const IDLE_MS = 90_000;
const IDLE_WARNING_MS = 15_000;
const DONE_MS = 30_000;
const POLL_MS = 5_000;

const where = pathCapability(location.pathname);
const mode = where.first === 'kiosk' ? 'kiosk' : where.first === 'scan' ? 'scan' : 'table';
const token = where.token;
const storageKey = `tabrix-self-order:${token}`;

const page = {
  data: null,
  error: '',
  loading: true,
  screen: mode === 'table' ? 'menu' : 'welcome',
  service: 'dine_in',
  category: '',
  cart: {},
  name: '',
  notes: '',
  sending: false,
  pending: null,
  result: null,
  status: null,
  picker: null,
  idlePrompt: false,
};
const timers = { idle: 0, idleWarning: 0, done: 0, poll: 0 };

const root = document.getElementById('kiosk');
const printRoot = document.getElementById('kiosk-print');

// ---- data ----

const available = () => (Array.isArray(page.data?.items) ? page.data.items : []).filter((item) => item?.available === true);
const currency = () => (typeof page.data?.tenant?.currency === 'string' && page.data.tenant.currency) || 'INR';
const format = (minor) => (Number.isSafeInteger(minor) ? money(minor, currency()) : '');
const brand = () => (typeof page.data?.tenant?.brand_name === 'string' ? page.data.tenant.brand_name : '');
const isTable = () => mode === 'table';
const locked = () => page.sending || page.pending !== null;

function categories() {
  const seen = [];
  for (const item of available()) if (!seen.includes(item.category)) seen.push(item.category);
  return seen;
}

async function load() {
  const answer = await edgeFetch(`/public/self-order/${encodeURIComponent(token)}`, { headers: { Accept: 'application/json' } });
  page.loading = false;
  if (!answer.ok || typeof answer.body !== 'object' || answer.body === null) {
    page.error = answer.status === 404 ? 'This ordering link is switched off. Please ask our staff.' : 'The menu could not be loaded.';
    render();
    return;
  }
  const kind = answer.body.point?.kind;
  if ((kind === 'table') !== isTable()) {
    page.error = 'This link is for a different kind of ordering. Please scan the code again.';
    page.data = null;
    render();
    return;
  }
  page.data = answer.body;
  page.error = '';
  const names = categories();
  if (!names.includes(page.category)) page.category = names[0] ?? '';
  document.title = `Order · ${brand()}`;
  document.documentElement.style.setProperty('--brand', deviceBrandColor(page.data.tenant));
  document.body.classList.toggle('is-phone', mode !== 'kiosk');
  if (mode !== 'kiosk' && !page.result) restoreResult();
  render();
}

function restoreResult() {
  try {
    const saved = JSON.parse(sessionStorage.getItem(storageKey) ?? 'null');
    if (saved && typeof saved.tracking_token === 'string') {
      page.result = saved;
      page.screen = 'done';
      pollStatus();
    }
  } catch {
    // Private browsing: nothing remembered.
  }
}

function remember(result) {
  try {
    sessionStorage.setItem(storageKey, JSON.stringify(result));
  } catch {
    // Private browsing: the order still shows until the page closes.
  }
}

function forget() {
  try {
    sessionStorage.removeItem(storageKey);
  } catch {
    // Nothing was stored.
  }
}

// ---- cart ----

function addDish(item) {
  if (locked()) return;
  if (hasOptions(item)) {
    page.picker = { item, selection: defaultSelection(item), error: '' };
  } else {
    page.cart = kioskChange(page.cart, item.id, 1);
  }
  render();
}

function changeLine(key, delta) {
  if (locked()) return;
  page.cart = kioskChange(page.cart, key, delta);
  render();
}

function addPicked() {
  const { item, selection } = page.picker;
  const error = selectionError(item, selection);
  if (error) {
    page.picker = { ...page.picker, error };
    render();
    return;
  }
  const options = chosenOptions(item, selection);
  page.cart = kioskChange(page.cart, lineKey(item.id, options), 1, { menu_item_id: item.id, options });
  page.picker = null;
  render();
}

// ---- ordering ----

function orderBody() {
  const body = { guest_name: page.name.trim(), items: kioskItems(page.cart) };
  if (!isTable()) body.service_type = page.service;
  const notes = page.notes.trim();
  if (mode !== 'kiosk' && notes) body.notes = notes;
  return body;
}

function freshKey() {
  return crypto.randomUUID().replaceAll('-', '');
}

async function submit() {
  if (page.sending) return;
  // While an earlier send is unanswered the cart is locked, so the body is
  // the one already sent and the key stays: the edge answers a repeat with
  // the first order, never a second one.
  if (!page.pending) page.pending = { key: freshKey(), body: JSON.stringify(orderBody()) };
  page.sending = true;
  page.error = '';
  render();
  const answer = await edgeFetch(`/public/self-order/${encodeURIComponent(token)}/orders`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Accept: 'application/json', 'Idempotency-Key': page.pending.key },
    body: page.pending.body,
  });
  if (answer.status === 0) {
    page.error = 'No connection to the restaurant. Tap "Try again"; your order will not be duplicated.';
  } else if (!answer.ok) {
    page.error = typeof answer.body?.error?.message === 'string' && answer.body.error.message
      ? answer.body.error.message : 'Your order could not be placed. Please try again or ask our staff.';
    if (answer.status < 500) page.pending = null;
    if (answer.body?.error?.code === 'item_unavailable') load();
  } else {
    const b = answer.body ?? {};
    page.result = {
      tracking_token: String(b.tracking_token ?? ''),
      token_number: b.token_number,
      service_type: b.service_type,
      total_minor: b.total_minor,
      tax_minor: b.tax_minor,
      number: String(b.order?.number ?? ''),
      created_at: String(b.order?.created_at ?? ''),
      items: (Array.isArray(b.order?.items) ? b.order.items : []).map((line) => ({
        quantity: line.quantity, name: String(line.name ?? ''), total_minor: line.total_minor,
      })),
    };
    page.screen = 'done';
    page.pending = null;
    page.cart = {};
    page.notes = '';
    if (mode === 'kiosk') {
      startDoneTimer();
    } else {
      remember(page.result);
      page.status = null;
      pollStatus();
    }
  }
  page.sending = false;
  render();
}

async function pollStatus() {
  clearTimeout(timers.poll);
  const tracking = page.result?.tracking_token;
  if (!tracking || mode === 'kiosk') return;
  const answer = await edgeFetch(`/public/order-status/${encodeURIComponent(tracking)}`, { headers: { Accept: 'application/json' } });
  if (tracking !== page.result?.tracking_token) return;
  if (answer.ok && answer.body && typeof answer.body === 'object') page.status = answer.body;
  if (page.screen === 'done') render();
  if (!selfOrderFinished(page.status, isTable())) timers.poll = setTimeout(pollStatus, POLL_MS);
}

function startDoneTimer() {
  clearTimeout(timers.done);
  timers.done = setTimeout(startOver, DONE_MS);
}

function startOver() {
  for (const id of Object.values(timers)) clearTimeout(id);
  page.screen = isTable() ? 'menu' : 'welcome';
  page.service = 'dine_in';
  page.cart = {};
  page.notes = '';
  page.pending = null;
  page.result = null;
  page.status = null;
  page.error = '';
  page.picker = null;
  page.idlePrompt = false;
  if (mode === 'kiosk') page.name = '';
  page.category = categories()[0] ?? '';
  forget();
  render();
  load();
}

// ---- idle reset of an unattended kiosk ----

function activity() {
  if (mode !== 'kiosk') return;
  clearTimeout(timers.idle);
  clearTimeout(timers.idleWarning);
  if (page.idlePrompt) {
    page.idlePrompt = false;
    document.querySelector('.kiosk-idle')?.remove();
  }
  if ((page.screen === 'menu' || page.screen === 'review') && !page.sending) {
    timers.idle = setTimeout(() => {
      page.idlePrompt = true;
      root.append(idlePrompt());
      timers.idleWarning = setTimeout(startOver, IDLE_WARNING_MS);
    }, IDLE_MS);
  }
}

function idlePrompt() {
  return h('div', { class: 'kiosk-idle', role: 'alertdialog', 'aria-label': 'Still ordering?' },
    h('div', { class: 'kiosk-idle-card' },
      h('h2', {}, 'Still ordering?'),
      h('p', {}, 'Tap anywhere to keep your order.'),
      h('button', { type: 'button', class: 'kiosk-primary', onclick: activity }, 'Yes, continue')));
}

// ---- screens ----

function go(screen) {
  page.screen = screen;
  render();
  root.scrollTo?.(0, 0);
}

function placeLabel() {
  if (isTable()) return typeof page.data?.point?.label === 'string' ? page.data.point.label : '';
  return page.service === 'takeaway' ? 'Take away' : 'Eat here';
}

function errorScreen() {
  return h('div', { class: 'kiosk-error' },
    h('h1', {}, 'Sorry'),
    h('p', {}, page.error),
    h('button', { type: 'button', class: 'kiosk-primary', onclick: () => { page.error = ''; page.loading = true; render(); load(); } }, 'Try again'));
}

function welcome() {
  const name = brand();
  return h('div', { class: 'kiosk-welcome' },
    h('div', { class: 'kiosk-logo', 'aria-hidden': 'true' }, name.charAt(0)),
    h('h1', {}, name),
    h('p', { class: 'kiosk-lead' }, 'Order here · pay at the counter'),
    h('div', { class: 'kiosk-choices' },
      SERVICE_TYPES.map((type) => h('button', {
        type: 'button',
        class: `kiosk-choice is-${type.id}`,
        onclick: () => { page.service = type.id; go('menu'); },
      }, type.id === 'takeaway' ? 'Take away' : 'Eat here',
      h('span', { class: 'kiosk-choice-note' }, type.id === 'takeaway' ? 'Packed to go' : 'Served at your seat')))));
}

function dietaryMark(item) {
  const value = typeof item.dietary === 'string' ? item.dietary : '';
  if (!value) return null;
  const nonveg = value === 'nonveg';
  return h('span', { class: `kiosk-diet ${nonveg ? 'is-nonveg' : 'is-veg'}`, title: value || 'Not stated',
    'aria-label': nonveg ? 'Non-vegetarian' : 'Vegetarian' });
}

function dishCard(item, index) {
  const units = kioskDishCount(page.cart, item.id);
  const options = hasOptions(item);
  let control;
  if (options) {
    control = units > 0 ? h('span', { class: 'kiosk-in-order' }, `${units} in order`) : null;
  } else if (units > 0) {
    control = h('div', { class: 'kiosk-stepper' },
      h('button', { type: 'button', 'aria-label': `Remove one ${item.name}`, disabled: locked(), onclick: (e) => { e.stopPropagation(); changeLine(item.id, -1); } }, '−'),
      h('span', {}, String(units)),
      h('button', { type: 'button', 'aria-label': `Add one ${item.name}`, disabled: locked() || units >= MAX_LINE_QUANTITY, onclick: (e) => { e.stopPropagation(); changeLine(item.id, 1); } }, '+'));
  }
  const photo = typeof item.image_url === 'string' && item.image_url
    ? h('img', { src: item.image_url, alt: '', loading: 'lazy' })
    : h('span', { class: `kiosk-initial v${index % 5}`, 'aria-hidden': 'true' }, String(item.name ?? '').charAt(0));
  return h('article', { class: 'kiosk-dish' },
    h('button', {
      type: 'button', class: 'kiosk-dish-tap', disabled: locked(),
      'aria-label': options ? `Add ${item.name}` : `Add ${item.name}`,
      onclick: () => addDish(item),
    },
    h('div', { class: 'kiosk-photo' }, photo),
    h('div', { class: 'kiosk-dish-body' },
      h('h3', {}, dietaryMark(item), item.name),
      item.description ? h('p', {}, item.description) : null,
      h('strong', { class: 'kiosk-price' }, format(item.price_minor)))),
    control);
}

function menuScreen() {
  const count = kioskCount(page.cart);
  const total = kioskTotal(page.cart, available());
  const note = selfOrderTaxNote(page.data?.billing);
  const dishes = available().filter((item) => item.category === page.category);
  return h('div', { class: 'kiosk-menu' },
    h('header', { class: 'kiosk-top' },
      isTable() ? null : h('button', { type: 'button', class: 'kiosk-back', onclick: startOver }, '‹ Start over'),
      h('h1', { class: 'kiosk-brand' }, brand()),
      h('span', { class: 'kiosk-place' }, placeLabel())),
    h('nav', { class: 'kiosk-categories', 'aria-label': 'Categories' },
      categories().map((name) => h('button', {
        type: 'button',
        class: name === page.category ? 'is-current' : '',
        'aria-pressed': name === page.category ? 'true' : 'false',
        onclick: () => { page.category = name; render(); document.querySelector('.kiosk-grid')?.scrollTo?.(0, 0); },
      }, name))),
    h('main', { class: 'kiosk-grid' },
      h('h2', { class: 'kiosk-category' }, page.category),
      h('div', { class: 'kiosk-dishes' }, dishes.map(dishCard))),
    h('footer', { class: 'kiosk-bar' },
      h('div', { class: 'kiosk-bar-text' },
        h('strong', {}, count === 0 ? 'Tap a dish to add it' : `${count} ${count === 1 ? 'item' : 'items'} · ${format(total)}`),
        note ? h('span', {}, note) : null),
      h('button', { type: 'button', class: 'kiosk-primary', disabled: count === 0, onclick: () => go('review') }, 'Review order ›')));
}

function reviewScreen() {
  const menu = available();
  const byId = new Map(menu.map((item) => [item.id, item]));
  const lines = kioskLines(page.cart).filter((line) => byId.has(line.menu_item_id));
  const note = selfOrderTaxNote(page.data?.billing);
  let label = isTable() ? 'Send to kitchen · Pay at the table' : 'Place order · Pay at the counter';
  if (page.sending) label = 'Placing your order…';
  else if (page.pending) label = 'Try again';
  return h('div', { class: 'kiosk-review' },
    h('header', { class: 'kiosk-top' },
      h('button', { type: 'button', class: 'kiosk-back', onclick: () => go('menu') }, '‹ Add more'),
      h('h1', { class: 'kiosk-brand' }, 'Your order'),
      h('span', { class: 'kiosk-place' }, placeLabel())),
    h('main', { class: 'kiosk-review-body' },
      h('ul', { class: 'kiosk-lines' }, lines.map((line) => {
        const item = byId.get(line.menu_item_id);
        const unit = unitPrice(item, line.options) ?? 0;
        const summary = optionSummary(line.options, format);
        return h('li', { class: 'kiosk-line' },
          h('div', { class: 'kiosk-line-text' },
            h('strong', {}, item.name),
            summary ? h('span', { class: 'kiosk-line-options' }, summary) : null,
            h('span', { class: 'kiosk-line-each' }, `${format(unit)} each`)),
          h('div', { class: 'kiosk-stepper' },
            h('button', { type: 'button', 'aria-label': `Remove one ${item.name}`, disabled: locked(), onclick: () => changeLine(line.key, -1) }, '−'),
            h('span', {}, String(line.qty)),
            h('button', { type: 'button', 'aria-label': `Add one ${item.name}`, disabled: locked() || line.qty >= MAX_LINE_QUANTITY, onclick: () => changeLine(line.key, 1) }, '+')),
          h('strong', { class: 'kiosk-line-amount' }, format(unit * line.qty)));
      })),
      h('label', { class: 'kiosk-field' },
        h('span', {}, 'Your name (optional)'),
        h('input', { type: 'text', maxlength: '40', value: page.name, autocomplete: 'given-name', disabled: locked(),
          oninput: (e) => { page.name = e.target.value; } })),
      mode === 'kiosk' ? null : h('label', { class: 'kiosk-field' },
        h('span', {}, 'Allergies or requests for the kitchen (optional)'),
        h('textarea', { maxlength: '300', rows: '2', disabled: locked(), oninput: (e) => { page.notes = e.target.value; } }, page.notes)),
      h('div', { class: 'kiosk-total' }, h('span', {}, 'Menu total'), h('strong', {}, format(kioskTotal(page.cart, menu)))),
      h('p', { class: 'kiosk-note' }, `${note ? `${note}. ` : ''}Your final amount is shown after you order.`),
      page.error ? h('p', { class: 'kiosk-alert', role: 'alert' }, page.error) : null,
      h('button', { type: 'button', class: 'kiosk-primary kiosk-send', disabled: page.sending || lines.length === 0, onclick: submit }, label)));
}

function steps() {
  const status = page.status;
  if (!status) return h('p', { class: 'kiosk-checking' }, 'Checking your order…');
  if (status.status === 'cancelled') return h('p', { class: 'kiosk-alert' }, 'This order was cancelled. Please speak to our staff.');
  const stage = selfOrderStage(status, isTable());
  const names = isTable() ? ['Received', 'Being prepared', 'Served'] : ['Received', 'Being prepared', 'Ready to collect', 'Collected'];
  const current = isTable() ? Math.min(stage, 2) : stage;
  return h('div', {},
    h('ol', { class: 'kiosk-steps' }, names.map((name, i) => h('li', {
      class: i < current ? 'is-done' : i === current ? 'is-current' : '',
      'aria-current': i === current ? 'step' : null,
    }, name))),
    !isTable() && status.ready === true && status.collected !== true
      ? h('p', { class: 'kiosk-ready', role: 'status' }, `Token ${page.result.token_number} is ready — please collect it at the counter`) : null,
    isTable() && status.payment_status === 'paid' ? h('p', { class: 'kiosk-ready' }, 'Paid. Thank you!') : null);
}

function doneScreen() {
  const r = page.result;
  const tokenOrder = !isTable();
  const total = format(r.total_minor);
  return h('div', { class: 'kiosk-done' },
    tokenOrder
      ? [h('h1', { class: 'kiosk-thanks' }, 'Thank you! Your token number'), h('div', { class: 'kiosk-token' }, String(r.token_number ?? ''))]
      : [h('p', { class: 'kiosk-thanks' }, `${placeLabel()} · Order ${r.number}`), h('h1', {}, 'Sent to the kitchen')],
    h('p', { class: 'kiosk-pay' }, tokenOrder ? `Please pay ${total} at the counter` : `Total ${total} · pay at the table`),
    Number.isSafeInteger(r.tax_minor) && r.tax_minor > 0 ? h('p', { class: 'kiosk-note' }, `Includes ${format(r.tax_minor)} GST`) : null,
    mode === 'kiosk'
      ? [h('p', { class: 'kiosk-lead' }, r.service_type === 'takeaway'
        ? 'We will call your token when your order is packed.'
        : 'Watch the screen; collect your food when your token shows Ready.'),
      h('div', { class: 'kiosk-done-actions' },
        h('button', { type: 'button', class: 'kiosk-secondary', onclick: printSlip }, 'Print token slip'),
        h('button', { type: 'button', class: 'kiosk-primary', onclick: startOver }, 'Done'))]
      : [steps(), h('button', { type: 'button', class: 'kiosk-secondary', onclick: startOver }, isTable() ? 'Order more' : 'New order')]);
}

function pickerSheet() {
  const { item, selection, error } = page.picker;
  const close = () => { page.picker = null; render(); };
  const unit = unitPrice(item, chosenOptions(item, selection));
  const picked = new Set(selection);
  return h('div', { class: 'kiosk-sheet-backdrop', onclick: (e) => { if (e.target === e.currentTarget) close(); } },
    h('section', { class: 'kiosk-sheet', role: 'dialog', 'aria-modal': 'true', 'aria-label': item.name },
      h('header', {},
        h('div', {}, h('h2', {}, item.name), h('span', {}, format(item.price_minor))),
        h('button', { type: 'button', class: 'kiosk-close', 'aria-label': 'Close', onclick: close }, '×')),
      (item.option_groups ?? []).map((group) => h('fieldset', { class: 'kiosk-group' },
        h('legend', {}, group.name, h('span', {}, ruleLabel(group))),
        (group.choices ?? []).map((choice) => h('button', {
          type: 'button',
          class: picked.has(choice.id) ? 'is-picked' : '',
          'aria-pressed': picked.has(choice.id) ? 'true' : 'false',
          onclick: () => { page.picker = { ...page.picker, selection: toggleChoice(page.picker.selection, group, choice.id), error: '' }; render(); },
        }, h('span', {}, choice.name),
        h('span', { class: 'kiosk-delta' }, Number.isSafeInteger(choice.price_delta_minor) && choice.price_delta_minor > 0 ? `+${format(choice.price_delta_minor)}` : 'Included'))))),
      error ? h('p', { class: 'kiosk-alert', role: 'alert' }, error) : null,
      h('button', { type: 'button', class: 'kiosk-primary', onclick: addPicked }, `Add to order · ${format(unit ?? 0)}`)));
}

function printSlip() {
  const r = page.result;
  let when;
  try {
    when = new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' }).format(new Date(r.created_at));
  } catch {
    when = r.created_at;
  }
  printInRoot(printRoot, h('div', { class: 'kiosk-slip' },
    h('p', { class: 'slip-brand' }, brand()),
    h('p', { class: 'slip-service' }, r.service_type === 'takeaway' ? 'TAKE AWAY' : 'EAT HERE'),
    h('p', { class: 'slip-token' }, String(r.token_number ?? '')),
    h('p', {}, `Order ${r.number} · ${when}`),
    h('table', {}, h('tbody', {}, r.items.map((line) => h('tr', {},
      h('td', {}, `${line.quantity} × ${line.name}`), h('td', { class: 'slip-amount' }, format(line.total_minor)))))),
    h('p', { class: 'slip-total' }, h('span', {}, 'TO PAY'), h('span', {}, format(r.total_minor))),
    h('p', {}, 'Please pay at the counter. Watch the screen for your token.')));
}

function render() {
  let view;
  if (page.loading && !page.data) view = h('p', { class: 'kiosk-loading' }, 'Loading the menu…');
  else if (page.error && !page.data) view = errorScreen();
  else if (page.screen === 'welcome') view = welcome();
  else if (page.screen === 'review') view = reviewScreen();
  else if (page.screen === 'done' && page.result) view = doneScreen();
  else view = menuScreen();
  root.replaceChildren(...[view, page.picker ? pickerSheet() : null].filter(Boolean));
  activity();
}

document.addEventListener('pointerdown', activity, true);
document.addEventListener('keydown', activity, true);
load();
