// The "Swiggy & Zomato" settings panel: each delivery channel's settings with
// its write-only secret and webhook address, item mapping, availability on
// the channel, the channel menu export, the sandbox test order and the queue
// of status callbacks. The edge receives the orders and sends the callbacks.
import { apiClient } from '../../../web/api.js';
import {
  aggregatorLabel, providerSettingsBody, secretError, platformGstinError, generateSecret, webhookUrl, WEBHOOK_NO_ORIGIN,
  mappingRows, missingChoiceText, choiceLabel, parseCatalogue, callbackLabel, callbackStateLabel,
} from '../../../rules/aggregators.js';
import { counted } from '../../../rules/core.js';
import { saveFile } from '../../../web/save-file.js';
import { state, registerAreaState } from '../../ground/state.js';
import { h, button, field, currency } from '../../ground/dom.js';
import { toast, showModal, closeModal, copyLink } from '../../services/feedback.js';
import { api } from '../../services/requests.js';
import { refresh } from '../../flows/refresh.js';
import { registerSettingsPanel } from '../../ground/registry.js';
import { renderPreservingFocus } from '../../ground/render.js';

registerAreaState('aggregators', () => ({ providers: null, signature: null, loading: false, error: '' }), { outlet: true });

const path = (provider, rest = '') => `/aggregators/${encodeURIComponent(provider)}${rest}`;
const message = (failure) => failure?.message ?? String(failure);

export function canManageAggregators(session = state.session) {
  const role = session?.user?.role;
  return (role === 'owner' || role === 'manager') && apiClient.supports('aggregators');
}

export async function loadAggregators() {
  if (!canManageAggregators()) return;
  const s = state.aggregators;
  const token = state.session?.token;
  const outlet = state.outlet;
  const same = () => state.aggregators === s && state.session?.token === token && state.outlet === outlet;
  s.loading = true;
  renderPreservingFocus();
  try {
    const answer = await api('/aggregators');
    if (!same()) return;
    s.providers = Array.isArray(answer?.providers) ? answer.providers.filter((p) => p && typeof p === 'object') : [];
    s.signature = answer?.signature && typeof answer.signature === 'object' ? answer.signature : null;
    s.error = '';
  } catch (failure) {
    if (state.aggregators !== s || state.session?.token !== token) return;
    s.providers = s.providers ?? [];
    s.error = message(failure);
  } finally {
    if (state.aggregators === s) {
      s.loading = false;
      renderPreservingFocus();
    }
  }
}

function statusText(p) {
  if (!p.configured) return 'Not set up';
  if (!p.enabled) return 'Off';
  return p.accepting ? 'Taking orders' : 'Paused';
}

function notesText(p) {
  const notes = [p.secret_set ? 'Secret set' : 'No secret'];
  if (p.unmapped_items > 0) notes.push(counted(p.unmapped_items, 'unmapped item'));
  if (p.dishes_needing_choice > 0) notes.push(counted(p.dishes_needing_choice, 'dish needs a choice', 'dishes need a choice'));
  if (p.failed_callbacks > 0) notes.push(counted(p.failed_callbacks, 'failed callback'));
  else if (p.pending_callbacks > 0) notes.push(`${counted(p.pending_callbacks, 'callback')} queued`);
  return notes.join(' · ');
}

function channelBadge(provider) {
  return h('span', { class: 'aggregator-badge' }, aggregatorLabel(provider));
}

function channelRow(p) {
  const label = aggregatorLabel(p.provider) || String(p.label ?? p.provider);
  return h('li', { class: 'channel-row', 'data-provider': p.provider },
    h('div', { class: 'channel-text' },
      h('strong', {}, label),
      h('span', { class: 'panel-note' }, `${statusText(p)} · ${notesText(p)}`)),
    channelBadge(p.provider),
    h('div', { class: 'channel-actions' },
      button(p.configured ? 'Settings' : 'Set up', () => showAggregatorForm(p), 'button small', { 'data-action': 'settings' }),
      p.configured ? button('Item mapping', () => showAggregatorMapping(p), 'button small', { 'data-action': 'mapping' }) : null,
      p.configured ? button('Availability', () => showAggregatorAvailability(p), 'button small', { 'data-action': 'availability' }) : null,
      p.configured ? button('Menu JSON', () => downloadAggregatorMenu(p), 'button small', { 'data-action': 'menu' }) : null,
      p.provider === 'sandbox' && p.enabled
        ? button('Send test order', () => sendSandboxOrder(), 'button small primary', { 'data-action': 'test-order', disabled: state.mutation })
        : null));
}

export function renderAggregatorsPanel() {
  if (!canManageAggregators()) return null;
  const s = state.aggregators;
  return h('div', { class: 'aggregators-panel' },
    h('header', { class: 'panel-head' },
      h('div', { class: 'panel-head-text' }, h('h3', {}, 'Swiggy & Zomato')),
      h('div', { class: 'panel-actions' },
        button('Status callbacks', () => showAggregatorOutbox(), 'button small', { id: 'aggregators-outbox' }))),
    h('p', { class: 'panel-note' },
      'Aggregator orders land in the order list and kitchen with a Swiggy or Zomato badge, get a pickup token, use your POS prices and reserve stock like any order. Status changes (accepted, food ready, picked up, cancelled) are sent back automatically.'),
    s.error ? h('p', { class: 'form-error', role: 'alert', id: 'aggregators-error' }, s.error) : null,
    s.providers === null
      ? h('p', { class: 'panel-note', role: 'status' }, 'Loading…')
      : h('ul', { class: 'channel-list' }, s.providers.map(channelRow)),
    h('p', { class: 'panel-footnote' },
      'Swiggy and Zomato offer no open interfaces: a live connection needs partner onboarding, usually through an integrator who sends orders to the webhook URL with this outlet’s secret. The sandbox lets you try the whole flow first.'));
}

export function showAggregatorForm(p) {
  const label = aggregatorLabel(p.provider);
  const enabled = h('input', { type: 'checkbox', id: 'channel-enabled', checked: p.enabled === true });
  const accepting = h('input', { type: 'checkbox', id: 'channel-accepting', checked: p.configured ? p.accepting === true : true });
  const secret = h('input', {
    type: 'password', id: 'channel-secret', autocomplete: 'new-password', maxlength: 256, spellcheck: 'false',
    placeholder: p.secret_set ? 'Saved — leave blank to keep it' : 'Paste from your integrator or generate',
  });
  const generate = button('Generate secret', () => {
    secret.type = 'text';
    secret.value = generateSecret();
    secret.focus();
    secret.select();
  }, 'button small', { id: 'channel-generate' });
  const storeId = h('input', {
    id: 'channel-store', maxlength: 64, value: p.external_store_id ?? '', placeholder: 'Outlet id at the aggregator or integrator',
  });
  const callback = h('input', {
    type: 'url', id: 'channel-callback', maxlength: 500, value: p.callback_url ?? '',
    placeholder: p.provider === 'sandbox' ? 'Not needed: the sandbox records callbacks' : 'https://… (from your integrator)',
  });
  const platformGstin = h('input', {
    id: 'channel-platform-gstin', maxlength: 20, value: p.platform_gstin ?? '', autocomplete: 'off', spellcheck: 'false',
    placeholder: 'The platform pays the GST on its orders',
  });
  const rotate = h('input', { type: 'checkbox', id: 'channel-rotate' });
  const url = webhookUrl(p);
  const hasPath = typeof p.webhook_path === 'string' && p.webhook_path !== '';
  const error = h('p', { class: 'form-error', role: 'alert', id: 'channel-error' });
  const sig = state.aggregators.signature;
  const saveButton = h('button', { type: 'submit', class: 'button primary', id: 'channel-save' }, 'Save');
  const submit = async (event) => {
    event.preventDefault();
    const problem = secretError(secret.value) || platformGstinError(platformGstin.value);
    if (problem) {
      error.textContent = problem;
      return;
    }
    if (state.mutation) return;
    saveButton.disabled = true;
    state.mutation = true;
    error.textContent = '';
    try {
      await api(path(p.provider), {
        method: 'PATCH',
        body: providerSettingsBody(p, {
          enabled: enabled.checked, accepting: accepting.checked, external_store_id: storeId.value,
          callback_url: callback.value, secret: secret.value, rotate_webhook: rotate.checked,
          platform_gstin: platformGstin.value,
        }),
      });
      secret.value = '';
      state.mutation = false;
      closeModal();
      toast(`${label} saved`);
      loadAggregators();
    } catch (failure) {
      state.mutation = false;
      error.textContent = message(failure);
      saveButton.disabled = false;
      if (failure?.status === 409) loadAggregators();
    }
  };
  showModal(`${label} settings`, h('form', { class: 'dialog-form', novalidate: true, onsubmit: submit },
    h('label', { class: 'check' }, enabled, h('span', {}, `Receive ${label} orders`)),
    h('label', { class: 'check' }, accepting, h('span', {}, 'Outlet is accepting orders (untick to pause during a rush)')),
    field('Webhook secret', h('div', { class: 'secret-row' }, secret, generate),
      'Write-only. Checks the signature on every order and signs status callbacks. Never shown again after saving.'),
    field('Aggregator store id', storeId),
    field('Status callback URL', callback),
    field('Platform GSTIN', platformGstin,
      'With GST billing its orders carry no tax of the outlet: the platform pays it under section 9(5) and the bill says so.'),
    hasPath
      ? h('div', { class: 'webhook-url' },
        url
          ? field('Webhook URL for your integrator', h('div', { class: 'secret-row' },
            h('output', { id: 'channel-webhook-url' }, url),
            button('Copy', () => copyLink(url), 'button small', { id: 'channel-copy' })))
          : h('div', { class: 'field' }, h('span', { class: 'field-label' }, 'Webhook URL for your integrator'),
            h('p', { class: 'point-link-missing', id: 'channel-webhook-missing' }, WEBHOOK_NO_ORIGIN)),
        h('label', { class: 'check' }, rotate, h('span', {}, 'Issue a new webhook URL (the current one stops working)')))
      : h('p', { class: 'panel-note' }, 'The webhook URL appears after the first save.'),
    sig
      ? h('p', { class: 'panel-footnote' },
        `Requests carry ${sig.event_id_header}, ${sig.timestamp_header} and ${sig.signature_header} (${sig.scheme}). Requests older than 5 minutes or with a repeated event id are ignored.`)
      : null,
    error,
    h('div', { class: 'dialog-actions' }, button('Cancel', () => closeModal()), saveButton)));
}

function mappingList(list, p, rows, error) {
  if (rows.length === 0) {
    list.replaceChildren(h('p', { class: 'panel-note' },
      'No aggregator items yet. Items appear here when an order arrives, or paste the catalogue below. Dishes ordered from an exported Tabrix menu, or named exactly like a POS dish, match automatically.'));
    return;
  }
  list.replaceChildren(h('ul', { class: 'mapping-list' }, rows.map((row) => {
    const origin = row.needs_attention ? 'Not mapped' : row.origin === 'manual' ? 'Set by hand' : 'Matched by name';
    const select = h('select', {
      'aria-label': `POS dish for ${row.external_name}`, 'data-item': row.external_item_id,
      onchange: () => saveMapping(p, row, select.value, list, error),
    },
    h('option', { value: '' }, '— not mapped —'),
    state.menu.map((dish) => h('option', { value: dish.id, selected: dish.id === row.menu_item_id }, dish.name)));
    const flag = missingChoiceText(row.needs_choice);
    return h('li', {
      class: `mapping-row${row.needs_attention || flag ? ' needs-attention' : ''}`, 'data-row': row.external_item_id,
    },
    h('div', {}, h('strong', {}, row.external_name), h('span', { class: 'panel-note' }, `${row.external_item_id} · ${origin}`)),
    select,
    choicePickers({ id: row.menu_item_id, name: row.menu_item_name || row.external_name }, row.required_groups,
      row.needs_choice, () => reloadMappings(p, list, error), error));
  })));
}

// The choice sent for a required group the platform leaves empty; none keeps
// the dish's channel orders refused. `reload` redraws the dialog afterwards.
function defaultPicker(dish, group, reload, error) {
  const choices = Array.isArray(group.choices) ? group.choices.filter((c) => c && typeof c === 'object') : [];
  const select = h('select', {
    'aria-label': `${group.name} for channel orders of ${dish.name}`, 'data-group': group.id, 'data-dish': dish.id,
    onchange: () => saveDefault(dish, group, select.value, reload, error),
  },
  h('option', { value: '' }, '— none: orders are refused —'),
  choices.map((choice) => h('option', { value: choice.id, selected: choice.id === group.default_choice_id },
    choiceLabel(choice, currency))));
  return h('label', { class: 'mapping-choice' }, h('span', {}, `${group.name} for channel orders`), select);
}

function choicePickers(dish, groups, missing, reload, error) {
  const list = Array.isArray(groups) ? groups.filter((g) => g && typeof g === 'object') : [];
  if (list.length === 0) return null;
  const flag = missingChoiceText(missing);
  return h('div', { class: 'mapping-choices' },
    flag ? h('p', { class: 'mapping-flag' }, `${flag}: its channel orders are refused until one is chosen.`) : null,
    list.map((group) => defaultPicker(dish, group, reload, error)));
}

export async function saveDefault(dish, group, choiceId, reload, error) {
  if (state.mutation) return;
  state.mutation = true;
  error.textContent = '';
  try {
    await api(`/aggregators/option-defaults/${encodeURIComponent(dish.id)}/${encodeURIComponent(group.id)}`, {
      method: 'PUT', body: { choice_id: choiceId, version: Number.isSafeInteger(group.default_version) ? group.default_version : 0 },
    });
    toast(`${group.name} for channel orders saved`);
  } catch (failure) {
    error.textContent = message(failure);
  } finally {
    state.mutation = false;
  }
  // Fresh versions and flags either way: a refusal may mean another device changed it.
  reload().catch((failure) => { error.textContent = message(failure); });
  loadAggregators();
}

async function reloadMappings(p, list, error) {
  const answer = await api(path(p.provider, '/mappings'));
  mappingList(list, p, mappingRows(answer?.mappings, state.menu), error);
}

export async function saveMapping(p, row, dishId, list, error) {
  if (state.mutation) return;
  state.mutation = true;
  error.textContent = '';
  try {
    const answer = await api(path(p.provider, `/mappings/${encodeURIComponent(row.external_item_id)}`), {
      method: 'PUT', body: { external_name: row.external_name, menu_item_id: dishId },
    });
    mappingList(list, p, mappingRows(answer?.mappings, state.menu), error);
    toast('Mapping saved');
  } catch (failure) {
    error.textContent = message(failure);
  } finally {
    state.mutation = false;
    loadAggregators();
  }
}

export function showAggregatorMapping(p) {
  const label = aggregatorLabel(p.provider);
  const list = h('div', { class: 'mapping-area', id: 'mapping-list' }, h('p', { class: 'panel-note' }, 'Loading…'));
  const error = h('p', { class: 'form-error', role: 'alert', id: 'mapping-error' });
  const catalogue = h('textarea', {
    id: 'mapping-catalogue', rows: 4, spellcheck: 'false',
    placeholder: 'Optional: paste the aggregator catalogue, one "item id, item name" per line',
  });
  const auto = async () => {
    const parsed = parseCatalogue(catalogue.value);
    if (parsed.errors.length) {
      error.textContent = `Check line ${parsed.errors.join(', ')}: use "item id, item name".`;
      return;
    }
    if (state.mutation) return;
    state.mutation = true;
    error.textContent = '';
    try {
      const answer = await api(path(p.provider, '/mappings/auto'), { method: 'POST', body: { items: parsed.items } });
      catalogue.value = '';
      mappingList(list, p, mappingRows(answer?.mappings, state.menu), error);
      toast(`${answer?.matched ?? 0} matched · ${answer?.unmatched ?? 0} still to map`);
    } catch (failure) {
      error.textContent = message(failure);
    } finally {
      state.mutation = false;
      loadAggregators();
    }
  };
  showModal(`${label} item mapping`, h('div', { class: 'dialog-form' },
    h('p', { class: 'panel-note' },
      'Choose which POS dish each aggregator item becomes. Choices made by hand are never overwritten by auto-match. A dish with a required option (a size, a spice level) needs the choice sent when the platform gives none.'),
    list,
    field('Aggregator catalogue', catalogue),
    error,
    h('div', { class: 'dialog-actions' },
      button('Auto-match by name', auto, 'button', { id: 'mapping-auto' }),
      button('Done', () => closeModal(), 'button primary'))), true);
  reloadMappings(p, list, error).catch((failure) => { error.textContent = message(failure); });
}

function availabilityRow(p, label, item, reload, error) {
  const box = h('input', {
    type: 'checkbox', checked: item.channel_enabled === true, 'aria-label': `${item.name} on ${label}`, 'data-item': item.id,
  });
  box.addEventListener('change', async () => {
    const wanted = box.checked;
    box.disabled = true;
    error.textContent = '';
    try {
      await api(path(p.provider, `/items/${encodeURIComponent(item.id)}`), { method: 'PATCH', body: { available: wanted } });
      toast(`${item.name} ${wanted ? 'on' : 'off'} for ${label}`);
    } catch (failure) {
      box.checked = !wanted;
      error.textContent = message(failure);
    } finally {
      box.disabled = false;
    }
  });
  const price = Number.isSafeInteger(item.price_minor) ? currency(item.price_minor) : '';
  return h('li', { class: 'availability-row', 'data-dish': item.id },
    h('div', {}, h('strong', {}, String(item.name ?? '')),
      h('span', { class: 'panel-note' }, `${item.category ?? ''} · ${price}${item.pos_available === false ? ' · unavailable on POS' : ''}`),
      choicePickers(item, item.required_groups, item.needs_choice, reload, error)),
    box);
}

export function showAggregatorAvailability(p) {
  const label = aggregatorLabel(p.provider);
  const list = h('div', { class: 'availability-area', id: 'availability-list' }, h('p', { class: 'panel-note' }, 'Loading…'));
  const error = h('p', { class: 'form-error', role: 'alert', id: 'availability-error' });
  showModal(`${label} availability`, h('div', { class: 'dialog-form' },
    h('p', { class: 'panel-note' },
      `Switch dishes off for ${label} only; the POS menu is unchanged. Dishes sold out on the POS are unavailable everywhere. A dish with a required option takes the choice set here when the platform sends none.`),
    list,
    error,
    h('div', { class: 'dialog-actions' }, button('Done', () => closeModal(), 'button primary'))), true);
  const reload = async () => {
    const answer = await api(path(p.provider, '/items'));
    const items = Array.isArray(answer?.items) ? answer.items.filter((i) => i && typeof i === 'object') : [];
    list.replaceChildren(h('ul', { class: 'availability-list' }, items.map((item) => availabilityRow(p, label, item, reload, error))));
  };
  reload().catch((failure) => { error.textContent = message(failure); });
}

export async function downloadAggregatorMenu(p) {
  const label = aggregatorLabel(p.provider);
  try {
    const answer = await api(path(p.provider, '/menu'));
    const slug = state.session?.tenant?.slug || 'menu';
    const name = `${slug}-${p.provider}-menu.json`;
    await saveFile(new Blob([JSON.stringify(answer, null, 2)], { type: 'application/json' }), name);
    toast(`${label} menu exported`);
  } catch (failure) {
    toast(message(failure));
  }
}

export async function sendSandboxOrder() {
  if (state.mutation) return;
  state.mutation = true;
  renderPreservingFocus();
  try {
    const answer = await api('/aggregators/sandbox/test-order', { method: 'POST', body: {} });
    const number = answer?.result?.order_number;
    toast(answer?.external_order_id && number
      ? `Sandbox order ${answer.external_order_id} is order ${number}` : 'Sandbox order sent');
    refresh(false);
  } catch (failure) {
    toast(message(failure));
  } finally {
    state.mutation = false;
    renderPreservingFocus();
  }
}

function callbackRow(callback, reload, error) {
  const stateClass = callback.state === 'delivered' ? 'served' : callback.state === 'failed' ? 'cancelled' : 'preparing';
  const when = new Date(callback.created_at);
  const created = Number.isNaN(when.getTime()) ? '' : when.toLocaleString();
  const retry = async () => {
    error.textContent = '';
    try {
      await api(`/aggregators/outbox/${encodeURIComponent(callback.id)}/retry`, { method: 'POST', body: {} });
      reload();
    } catch (failure) {
      error.textContent = message(failure);
    }
  };
  return h('li', { class: 'callback-row', 'data-event': callback.event, 'data-state': callback.state },
    h('div', {},
      h('strong', {}, `${callbackLabel(callback.event)} · #${callback.external_order_id ?? ''}`),
      h('span', { class: 'panel-note' },
        `${aggregatorLabel(callback.provider) || callback.provider} · ${created}${callback.last_error ? ` · ${callback.last_error}` : ''}`)),
    h('span', { class: `tag tag-${stateClass}` }, callbackStateLabel(callback.state)),
    h('span', { class: 'panel-note' }, `${callback.attempts ?? 0} tries`),
    callback.state === 'failed' ? button('Retry', retry, 'button small', { 'data-action': 'retry' }) : null);
}

export function showAggregatorOutbox() {
  const list = h('div', { class: 'callback-area', id: 'callback-list' }, h('p', { class: 'panel-note' }, 'Loading…'));
  const error = h('p', { class: 'form-error', role: 'alert', id: 'callback-error' });
  const reload = async () => {
    try {
      const answer = await api('/aggregators/outbox');
      const callbacks = Array.isArray(answer?.callbacks) ? answer.callbacks.filter((c) => c && typeof c === 'object') : [];
      list.replaceChildren(callbacks.length
        ? h('ul', { class: 'callback-list' }, callbacks.map((c) => callbackRow(c, reload, error)))
        : h('p', { class: 'panel-note' }, 'No status callbacks yet.'));
    } catch (failure) {
      error.textContent = message(failure);
    }
  };
  const sendNow = async () => {
    error.textContent = '';
    sendButton.disabled = true;
    try {
      const answer = await api('/aggregators/outbox/deliver', { method: 'POST', body: {} });
      toast(`${answer?.delivered ?? 0} sent · ${answer?.failed ?? 0} failed`);
      await reload();
      loadAggregators();
    } catch (failure) {
      error.textContent = message(failure);
    } finally {
      sendButton.disabled = false;
    }
  };
  const sendButton = button('Send queued now', sendNow, 'button', { id: 'callback-send' });
  showModal('Status callbacks', h('div', { class: 'dialog-form' },
    h('p', { class: 'panel-note' },
      'Every status change on a Swiggy or Zomato order is queued here and sent with automatic retries (up to 8 tries, waiting longer each time). Failed callbacks can be retried by hand.'),
    list,
    error,
    h('div', { class: 'dialog-actions' }, sendButton, button('Done', () => closeModal(), 'button primary'))), true);
  reload();
}

registerSettingsPanel({
  id: 'aggregators',
  order: 65,
  visible: () => canManageAggregators(),
  load: () => loadAggregators(),
  render: renderAggregatorsPanel,
});
