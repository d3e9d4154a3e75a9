// A guest's own phone at the table (/order/…) and the order's tracking page
// (/track/…). The link's token is the only credential; the draft, its
// pending request and the retry follow the counter's rules.
import { lineIdentity, newKey, cartCount, cartTotal, MAX_LINE_QUANTITY } from '../../../rules/core.js';
import { menuItemRecord, menuCategories, isAvailable, dietaryKind } from '../../../rules/records.js';
import { optionSummary, unitPrice } from '../../../rules/options.js';
import { submitLabel, dietaryTitle } from '../../../rules/counter.js';
import { preparationPayload } from '../../../rules/kds.js';
import { state, publicGuard, trackingTables, publicCapability } from '../../ground/state.js';
import { h, button, field, empty, currency, brand, brandMark, applyBrand } from '../../ground/dom.js';
import { toast } from '../../services/feedback.js';
import { render, renderPreservingFocus } from '../../ground/render.js';
import { api } from '../../services/requests.js';
import { hooks } from '../../ground/registry.js';
import { route } from '../../flows/router.js';
import { addItem, changeQuantity, cartLocked } from '../../flows/drafts.js';

// Shown while loading and when a table link fails, before any brand is known.
export function renderGuestPlaceholder(kind) {
  return h('div', { class: 'guest' },
    h('header', { class: 'guest-head' }, brandMark(), h('strong', {}, brand())),
    h('main', { id: 'main-content', class: 'guest-main', tabindex: '-1' },
      kind === 'tracking'
        ? empty('Your order', 'One moment while we check with the restaurant.')
        : empty('Welcome', 'A warm welcome is on its way…')));
}

const TRACKING_STAGES = [
  ['new', 'Order received', 'We have your order'],
  ['accepted', 'Accepted', 'Your restaurant is on it'],
  ['preparing', 'In the kitchen', 'Something good is cooking'],
  ['served', 'Enjoy your meal', 'Your order has been served'],
];

function amount(value) {
  return Number.isSafeInteger(value) ? currency(value) : '—';
}

// ---- reading ----

async function loadPublic() {
  const snapshot = publicGuard.capture(publicCapability(), '');
  const still = () => publicGuard.current(snapshot, publicCapability(), '');
  state.loading = true;
  state.error = '';
  render();
  try {
    const answer = await api(`/public/tables/${encodeURIComponent(state.publicToken)}`);
    if (!still()) return;
    state.publicData = answer;
    state.menu = (Array.isArray(answer?.items) ? answer.items : []).map(menuItemRecord);
    applyBrand(answer?.tenant ?? null);
  } catch (error) {
    if (still()) state.error = error?.message ?? String(error);
  } finally {
    if (still()) {
      state.loading = false;
      render();
    }
  }
}

async function loadTracking() {
  const snapshot = publicGuard.capture(publicCapability(), '');
  const still = () => publicGuard.current(snapshot, publicCapability(), '');
  try {
    const answer = await api(`/public/orders/${encodeURIComponent(state.trackingToken)}`);
    if (!still()) return;
    state.tracked = answer?.order ?? null;
    state.error = '';
  } catch (error) {
    if (still()) state.error = error?.message ?? String(error);
  }
  if (still()) render();
}

// ---- ordering ----

function guestBody(draft) {
  return { guest_name: draft.guest_name ?? '', notes: draft.notes ?? '', items: preparationPayload(draft.items) };
}

/** Sends the guest draft, or resends its pending request unchanged. */
async function submitGuestOrder() {
  if (state.sending) return;
  const draft = state.guestDraft;
  const table = state.publicToken;
  if (!draft.items.length || !table) return;
  if (!draft.pending) {
    let body;
    try {
      body = guestBody(draft);
    } catch (error) {
      state.error = error.message;
      renderPreservingFocus();
      return;
    }
    draft.pending = Object.freeze({ key: newKey(), body: JSON.parse(JSON.stringify(body)) });
  }
  const { key, body } = draft.pending;
  state.sending = true;
  state.error = '';
  renderPreservingFocus();
  try {
    const answer = await api(`/public/tables/${encodeURIComponent(table)}/orders`, { method: 'POST', body, key });
    draft.items = [];
    draft.notes = '';
    draft.pending = null;
    const tracking = String(answer?.tracking_token ?? '');
    trackingTables.set(tracking, table);
    publicGuard.invalidate();
    state.trackingToken = tracking;
    state.tracked = answer?.order ?? null;
    history.pushState(null, '', `/track/${encodeURIComponent(tracking)}`);
    toast('Your order is confirmed');
  } catch (error) {
    // Only a certain refusal frees the draft; otherwise the order may exist.
    if (!error?.uncertain) draft.pending = null;
    state.error = error?.message ?? String(error);
  } finally {
    state.sending = false;
    render();
  }
}

// ---- the menu page ----

function header(badge) {
  return h('header', { class: 'guest-head' },
    brandMark(),
    h('strong', { class: 'guest-brand' }, brand()),
    h('span', { class: 'guest-badge' }, badge));
}

function dishRow(item, index) {
  const units = state.guestDraft.items.filter((line) => line.menu_item_id === item.id).reduce((n, l) => n + l.quantity, 0);
  const available = isAvailable(item);
  const kind = dietaryKind(item);
  return h('li', { class: `guest-dish${available ? '' : ' is-out'}` },
    h('span', { class: `guest-dish-art v${index % 5}`, 'aria-hidden': 'true' }, String(item.name).charAt(0)),
    h('div', { class: 'guest-dish-text' },
      h('strong', {}, kind ? h('span', { class: `diet diet-${kind}`, title: dietaryTitle(item) }) : null, item.name),
      item.description ? h('p', {}, item.description) : null,
      h('span', { class: 'guest-price' }, amount(item.price_minor))),
    h('button', {
      type: 'button', class: 'guest-add', id: `guest-add-${item.id}`, disabled: !available || cartLocked(),
      'aria-label': `Add ${item.name}`, onclick: () => addItem(item),
    }, available ? (units ? `${units} · +` : '+') : 'Sold out'));
}

function menuSection() {
  const categories = menuCategories(state.menu);
  return h('section', { class: 'guest-menu', 'aria-label': 'Menu' },
    categories.map((category) => h('div', { class: 'guest-category' },
      h('h2', {}, category),
      h('ul', { class: 'guest-dishes' },
        state.menu.filter((item) => item.category === category).map(dishRow)))));
}

function cartSection() {
  const draft = state.guestDraft;
  const locked = cartLocked();
  const dishes = new Map(state.menu.map((item) => [item.id, item]));
  let total;
  try {
    total = cartTotal(draft.items, state.menu);
  } catch {
    total = 0;
  }
  const units = cartCount(draft.items);
  return h('aside', { class: 'guest-cart', 'aria-label': 'Your order' },
    h('p', { class: 'eyebrow' }, 'MADE JUST FOR YOUR TABLE'),
    h('h2', {}, state.publicData?.table?.label ?? ''),
    draft.items.length
      ? h('ul', { class: 'guest-lines' }, draft.items.map((line) => {
        const id = lineIdentity(line);
        const dish = dishes.get(line.menu_item_id);
        const unit = dish ? unitPrice(dish, line.options) : null;
        const summary = optionSummary(line.options, currency);
        return h('li', { class: 'guest-line' },
          h('div', {}, h('strong', {}, dish?.name ?? line.menu_item_id), summary ? h('span', { class: 'guest-options' }, summary) : null),
          h('div', { class: 'guest-stepper' },
            h('button', { type: 'button', disabled: locked, 'aria-label': `Remove one ${dish?.name ?? ''}`, onclick: () => changeQuantity(id, -1) }, '−'),
            h('span', {}, String(line.quantity)),
            h('button', { type: 'button', disabled: locked || line.quantity >= MAX_LINE_QUANTITY, 'aria-label': `Add one ${dish?.name ?? ''}`, onclick: () => changeQuantity(id, 1) }, '+')),
          h('span', { class: 'guest-line-amount' }, unit === null ? '—' : amount(unit * line.quantity)));
      }))
      : h('p', { class: 'guest-empty' }, 'Add something delicious from the menu. Your order will appear here.'),
    field('Your name (optional)', h('input', {
      id: 'guest-name', type: 'text', maxlength: 100, value: draft.guest_name, disabled: locked,
      oninput: (event) => { if (!cartLocked()) draft.guest_name = event.target.value; },
    })),
    field('Kitchen note', h('textarea', {
      id: 'guest-notes', rows: 2, maxlength: 500, value: draft.notes, disabled: locked,
      placeholder: 'Allergies, preferences, or a special request…',
      oninput: (event) => { if (!cartLocked()) draft.notes = event.target.value; },
    })),
    h('div', { class: 'guest-total' }, h('span', {}, `${units} ${units === 1 ? 'item' : 'items'}`), h('strong', {}, amount(total))),
    draft.pending && !state.sending
      ? h('p', { class: 'pending-warning', role: 'status' }, 'Confirmation is pending. Retry safely with the same request; your order is locked to prevent duplicates.')
      : null,
    state.error ? h('p', { class: 'guest-error', role: 'alert' }, state.error) : null,
    h('button', {
      type: 'button', id: 'guest-submit', class: 'button primary guest-submit',
      disabled: state.sending || !draft.items.length, onclick: () => submitGuestOrder(),
    }, submitLabel({ sending: state.sending, pending: Boolean(draft.pending), guest: true })),
    h('p', { class: 'guest-disclaimer' }, 'Pay at the table. No online payment is collected.'));
}

function footer() {
  return h('footer', { class: 'guest-foot' }, 'Thoughtfully served with Tabrix · Ask your server about allergens');
}

function renderGuest() {
  if (!state.publicData) {
    if (state.loading || !state.error) {
      return h('div', { class: 'guest guest-state' },
        h('span', { class: 'boot-mark', 'aria-hidden': 'true' }, 'T'), h('p', {}, 'A warm welcome is on its way…'));
    }
    return h('div', { class: 'guest guest-state' },
      h('span', { class: 'boot-mark', 'aria-hidden': 'true' }, 'T'),
      h('h1', {}, 'We couldn’t open this table.'),
      h('p', {}, state.error || 'Ask your server for your table’s ordering link.'),
      button('Try again', () => loadPublic(), 'button primary'));
  }
  return h('div', { class: 'guest' },
    header(state.publicData?.table?.label ?? ''),
    h('main', { id: 'main-content', class: 'guest-main', tabindex: '-1' },
      h('section', { class: 'guest-hero' },
        h('p', { class: 'eyebrow' }, 'TAKE A SEAT. STAY A WHILE.'),
        h('h1', {}, 'Good food.', h('br'), 'Great company.'),
        h('p', {}, 'Find your favourites, order at your own pace,', h('br'), 'and we’ll take care of the rest.'),
        h('span', { class: 'guest-label' }, 'Order here · Pay at your table')),
      h('div', { class: 'guest-body' }, menuSection(), cartSection())),
    footer());
}

// ---- the tracking page ----

function orderSomethingElse() {
  const table = state.publicToken;
  publicGuard.invalidate();
  state.trackingToken = '';
  state.tracked = null;
  history.pushState(null, '', `/order/${encodeURIComponent(table)}`);
  route();
}

function renderTracking() {
  const order = state.tracked;
  const badge = order?.table_label || 'Your table';
  let body;
  if (!order) {
    body = state.error
      ? h('div', { class: 'guest-state' }, h('h1', {}, 'Couldn’t retrieve your order'), h('p', {}, state.error),
        button('Try again', () => loadTracking(), 'button primary'))
      : h('div', { class: 'guest-state' }, h('h1', {}, 'Finding your order…'), h('p', {}, 'One moment while we check with the restaurant.'));
  } else {
    const cancelled = order.status === 'cancelled';
    // Food waiting at the pass is still the kitchen's stage for the guest.
    const stage = order.status === 'ready' ? 'preparing' : order.status;
    const at = TRACKING_STAGES.findIndex(([status]) => status === stage);
    body = h('div', { class: 'guest-tracking' },
      h('section', { class: 'guest-track-hero' },
        h('span', { class: `guest-check${cancelled ? ' is-cancelled' : ''}`, 'aria-hidden': 'true' }, cancelled ? '×' : '✓'),
        h('p', { class: 'eyebrow' }, `ORDER ${order.number}`),
        h('h1', {}, cancelled ? 'Your order was cancelled.' : order.status === 'served' ? 'Made for a lovely meal.' : 'You’re in good hands.'),
        h('p', {}, cancelled ? 'Please speak with your server if you need help.' : 'Your order is confirmed. We’ll keep this page up to date.')),
      cancelled ? null : h('ol', { class: 'guest-stages' }, TRACKING_STAGES.map(([status, title, subtitle], i) => h('li', {
        class: `${at >= 0 && i <= at ? 'is-complete' : ''}${i === at ? ' is-current' : ''}`,
        'data-stage': status,
        'aria-current': i === at ? 'step' : null,
      },
      h('span', { class: 'guest-stage-mark' }, at >= 0 && i < at ? '✓' : String(i + 1)),
      h('div', {}, h('strong', {}, title), h('span', {}, subtitle))))),
      h('section', { class: 'guest-receipt' },
        h('header', {}, h('h2', {}, 'Your order'), h('span', { class: `tag tag-${order.status}` }, order.status)),
        h('ul', {}, (order.items ?? []).map((line) => h('li', {},
          h('div', {}, h('strong', {}, `${line.quantity} × ${line.name}`),
            line.notes ? h('span', {}, line.notes) : null,
            Array.isArray(line.modifiers) && line.modifiers.length ? h('span', {}, line.modifiers.join(' · ')) : null),
          h('span', {}, amount(line.total_minor))))),
        order.notes ? h('p', { class: 'guest-note' }, order.notes) : null,
        h('div', { class: 'guest-total' }, h('span', {}, 'Total'), h('strong', {}, amount(order.total_minor))),
        h('p', {}, order.payment_status === 'paid' ? 'Payment received. Thank you!' : 'Pay at your table when you’re ready.')),
      h('div', { class: 'guest-actions' },
        button('Refresh status', () => loadTracking(), 'button'),
        state.publicToken ? button('Order something else', orderSomethingElse, 'button primary') : null),
      h('p', { class: 'guest-disclaimer' }, 'Keep this private link to return to your order. Status refreshes every 15 seconds.'));
  }
  return h('div', { class: 'guest' },
    header(badge),
    h('main', { id: 'main-content', class: 'guest-main', tabindex: '-1' }, body),
    footer());
}

hooks.loadGuestMenu = loadPublic;
hooks.renderGuestMenu = renderGuest;
hooks.loadTracked = loadTracking;
hooks.renderTracking = renderTracking;
