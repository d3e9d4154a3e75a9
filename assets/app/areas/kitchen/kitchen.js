// The kitchen display: every station's item tickets, large enough to read
// across a hot kitchen, with start, bump and recall on each card.
import { readable, counted } from '../../../rules/core.js';
import {
  KDS_VIEWS, VIEW_LABELS, VIEW_NOTES, ACTION_LABELS, KITCHEN_TEXT, kitchenActions, kitchenTickets, ticketClock,
  kitchenTitle, closedFooter, emptyQueueText, expediterGroups, canConfigureKitchen, ticketTokenLabel, voidedUnits,
  comboLinkLabel, componentLabels,
} from '../../../rules/kds.js';
import { state, registerAreaState } from '../../ground/state.js';
import { endRead } from '../../services/requests.js';
import { h, button, pageHeading } from '../../ground/dom.js';
import { registerView, hooks } from '../../ground/registry.js';
import { region, keyedChildren, contentKey } from '../../ground/regions.js';
import {
  loadKitchen, chooseKitchenView, selectKitchenStation, toggleKitchenConfig, startKitchenAction,
  confirmKitchenRecall, retryKitchen, kitchenBusy, mayAct, role,
} from './kitchen-actions.js';
import { renderKitchenConfig } from './kitchen-config.js';

registerAreaState('kds', () => ({
  stations: [], tickets: [], completed: [], routes: [], station: '', view: 'active', config: false,
  loaded: false, loading: false, error: '', version: 0, receivedAt: 0, truncated: false, pending: null,
}), { scope: () => endRead('kds', 'kitchen'), outlet: true });

const AGGREGATORS = Object.freeze({ swiggy: 'Swiggy', zomato: 'Zomato', sandbox: 'Sandbox' });

function aggregatorBadge(ticket) {
  const name = Object.hasOwn(AGGREGATORS, ticket.source) ? AGGREGATORS[ticket.source] : '';
  if (!name) return null;
  const external = ticket.aggregator?.external_order_id || ticket.external_order_id || '';
  return h('span', { class: 'tag tag-aggregator' }, external ? `${name} · #${external}` : name);
}

function optionLines(ticket) {
  if (!Array.isArray(ticket.options) || ticket.options.length === 0) return null;
  return h('ul', { class: 'ticket-options', 'aria-label': 'Options' },
    ticket.options.filter((option) => option && typeof option === 'object').map((option) => h('li', {},
      option.group ? `${option.group}: ${option.name ?? ''}` : String(option.name ?? ''))));
}

function actionButtons(ticket) {
  const actions = kitchenActions(ticket, role());
  if (actions.length === 0) return h('p', { class: 'ticket-closed' }, closedFooter(ticket));
  const disabled = kitchenBusy() || state.kds.loading;
  return h('div', { class: 'ticket-actions' }, actions.map((action) => button(ACTION_LABELS[action],
    () => (action === 'recall' ? confirmKitchenRecall(ticket) : startKitchenAction(ticket, action)),
    action === 'bump' ? 'button primary ticket-action' : 'button ticket-action',
    { disabled, 'data-action': action })));
}

export function renderKitchenTicket(ticket, clock = ticketClock(ticket, state.kds.receivedAt || Date.now(), Date.now())) {
  const kds = state.kds;
  const terminal = ['ready', 'served', 'cancelled'].includes(ticket.status);
  const pending = kds.pending?.kind === 'ticket' && kds.pending.ticket?.id === ticket.id;
  const modifiers = Array.isArray(ticket.modifiers) ? ticket.modifiers.filter((m) => typeof m === 'string' && m) : [];
  const caption = clock.late ? 'Over 15m' : terminal ? 'at completion' : 'elapsed';
  const token = ticketTokenLabel(ticket);
  const voided = voidedUnits(ticket);
  // A change the kitchen has not acted on yet stands out until started or bumped.
  const changed = ticket.changed === true && !terminal;
  const forCombo = comboLinkLabel(ticket);
  const components = componentLabels(ticket);
  return h('article', {
    class: `ticket ticket-${ticket.status}${clock.late ? ' ticket-late' : ''}${pending ? ' ticket-pending' : ''}${changed ? ' ticket-changed' : ''}`,
    'data-ticket': ticket.id,
    'aria-label': `${ticket.quantity} × ${ticket.name}${forCombo ? ` ${forCombo}` : ''}, ${ticket.order_number}${token ? `, ${token}` : ''}${changed ? ', changed' : ''}`,
  },
  h('header', { class: 'ticket-head' },
    h('div', { class: 'ticket-order' },
      h('strong', { class: 'ticket-number' }, ticket.order_number ?? ''),
      token ? h('span', { class: 'ticket-token' }, token) : null,
      aggregatorBadge(ticket),
      h('span', { class: 'ticket-table' }, ticket.table_label ?? '')),
    h('div', {
      class: 'ticket-clock',
      title: terminal ? 'Preparation elapsed at completion' : 'Elapsed since order creation',
    }, h('strong', {}, clock.label), h('span', {}, caption))),
  h('div', { class: 'ticket-tags' },
    h('span', { class: `tag tag-status tag-${ticket.status}` }, readable(ticket.status)),
    h('span', { class: 'ticket-station' }, ticket.station_name ?? ''),
    ticket.course ? h('span', { class: 'ticket-course' }, readable(ticket.course)) : null),
  h('p', { class: 'ticket-dish' },
    h('span', { class: 'ticket-quantity' }, `${ticket.quantity ?? ''} ×`), ' ',
    h('span', { class: 'ticket-name' }, ticket.name ?? '')),
  forCombo ? h('p', { class: 'ticket-combo' }, forCombo) : null,
  voided ? h('p', { class: 'ticket-voided' }, h('s', {}, `${voided} × ${ticket.name ?? ''}`), ' Voided') : null,
  changed ? h('p', { class: 'ticket-changed-note', role: 'note' }, 'Changed since sent') : null,
  ticket.notes ? h('p', { class: 'ticket-note' }, ticket.notes) : null,
  optionLines(ticket),
  components.length ? h('ul', { class: 'ticket-components', 'aria-label': 'Made at other stations' },
    components.map((label) => h('li', {}, label))) : null,
  modifiers.length ? h('div', { class: 'ticket-requests' },
    h('p', { class: 'ticket-label' }, 'Preparation requests'),
    h('ul', {}, modifiers.map((m) => h('li', {}, m)))) : null,
  ticket.allergen_notes ? h('div', { class: 'ticket-allergen', role: 'note' },
    h('p', { class: 'ticket-allergen-title' }, h('span', { 'aria-hidden': 'true' }, '⚠ '), 'Allergen note'),
    h('p', { class: 'ticket-allergen-text' }, ticket.allergen_notes)) : null,
  ticket.order_notes ? h('p', { class: 'ticket-order-note' }, `Order note · ${ticket.order_notes}`) : null,
  h('p', { class: 'ticket-meta' },
    `${readable(ticket.source)} · ${readable(ticket.payment_status)} · Version ${ticket.version ?? ''}`),
  actionButtons(ticket),
  pending ? h('p', { class: 'ticket-awaiting', role: 'status' }, KITCHEN_TEXT.awaiting) : null);
}

export function renderExpediter(tickets) {
  return h('div', { class: 'expediter' }, expediterGroups(tickets).map((group) => h('section', {
    class: 'expediter-group', 'data-order': group.first.order_id,
  },
  h('header', { class: 'expediter-head' },
    h('div', {},
      h('strong', { class: 'ticket-number' }, group.first.order_number ?? ''),
      ticketTokenLabel(group.first) ? h('span', { class: 'ticket-token' }, ticketTokenLabel(group.first)) : null,
      aggregatorBadge(group.first),
      h('span', { class: 'ticket-table' }, group.first.table_label ?? '')),
    h('div', { class: 'expediter-counts' },
      h('strong', {}, `${group.ready} / ${group.tickets.length} ready`),
      h('span', {}, `${counted(group.stations, 'station')} · ${readable(group.first.payment_status)}`))),
  h('div', { class: 'ticket-grid' }, group.tickets.map(renderKitchenTicket)))));
}

function summary(kds) {
  const active = kitchenTickets(kds.tickets, 'active');
  const ready = kitchenTickets(kds.tickets, 'ready');
  const now = Date.now();
  const late = active.filter((ticket) => ticketClock(ticket, kds.receivedAt || now, now).late).length;
  return region('kitchen-summary', [active.length, ready.length, late], () => figures(active.length, ready.length, late));
}

function figures(active, ready, late) {
  const figure = (label, value, note, className) => h('div', { class: `kitchen-figure ${className}` },
    h('span', { class: 'kitchen-figure-label' }, label),
    h('strong', {}, String(value)),
    h('span', { class: 'kitchen-figure-note' }, note));
  return h('div', { class: 'kitchen-summary' },
    figure('In preparation', active, 'queued + preparing', 'figure-active'),
    figure('At the pass', ready, 'ready for floor service', 'figure-ready'),
    figure('Over 15 minutes', late, 'display-only preparation alert', late ? 'figure-late' : 'figure-calm'));
}

function toolbar(kds) {
  const expediter = kds.view === 'expediter';
  return h('div', { class: 'kitchen-toolbar' },
    h('div', { class: 'segmented', role: 'group', 'aria-label': 'Kitchen view' }, KDS_VIEWS.map((view) => h('button', {
      type: 'button',
      id: `kitchen-view-${view}`,
      class: `segment${kds.view === view ? ' active' : ''}`,
      'aria-pressed': kds.view === view ? 'true' : 'false',
      onclick: () => chooseKitchenView(view),
    }, VIEW_LABELS[view]))),
    h('label', { class: 'kitchen-station-picker' },
      h('span', {}, 'Station'),
      h('select', {
        id: 'kitchen-station',
        disabled: expediter,
        onchange: (event) => selectKitchenStation(event.target.value),
      },
      h('option', { value: '', selected: expediter || !kds.station }, 'All stations'),
      kds.stations.map((station) => h('option', {
        value: station.id, selected: !expediter && station.id === kds.station,
      }, station.active === false ? `${station.name} · inactive` : station.name)))));
}

// A ticket is drawn again only when it, its clock or what its buttons
// depend on changed; a read with the same tickets moves no card.
function ticketCards(grid, tickets) {
  const kds = state.kds;
  const context = JSON.stringify([role(), kds.pending?.kind === 'ticket' ? kds.pending.ticket?.id : '']);
  const now = Date.now();
  keyedChildren(grid, tickets.map((ticket) => {
    const clock = ticketClock(ticket, kds.receivedAt || now, now);
    return [`${context}\u0000${clock.label}\u0000${clock.late}\u0000${contentKey(ticket)}`, () => renderKitchenTicket(ticket, clock)];
  }));
  // A read or a write in flight holds every card's buttons, in place.
  const disabled = kitchenBusy() || kds.loading;
  for (const action of grid.querySelectorAll('.ticket-action')) action.disabled = disabled;
}

function emptyQueue(kds) {
  const [title, text] = emptyQueueText(kds.view, Boolean(kds.error));
  return h('div', { class: 'empty kitchen-empty' },
    h('span', { class: 'empty-mark', 'aria-hidden': 'true' }, '♨'), h('h3', {}, title), h('p', {}, text));
}

function queue(kds) {
  const source = kds.view === 'recent' ? kds.completed : kds.tickets;
  const station = kds.view === 'expediter' ? '' : kds.station;
  const tickets = kitchenTickets(source, kds.view, station);
  const expediter = kds.view === 'expediter';
  const shape = tickets.length === 0 ? 'empty' : expediter ? 'expediter' : 'grid';
  const body = region('kitchen-body', [shape, shape === 'grid' ? null : tickets, kds.error ? 1 : 0, kds.view],
    () => (shape === 'empty' ? emptyQueue(kds) : expediter ? renderExpediter(tickets) : h('div', { class: 'ticket-grid' })));
  if (shape === 'grid') ticketCards(body, tickets);
  const tools = region('kitchen-toolbar', [kds.view, kds.station, kds.stations], () => toolbar(kds));
  const note = region('kitchen-note', [kds.view, mayAct()], () => h('p', { class: 'kitchen-note' }, VIEW_NOTES[kds.view] ?? '',
    mayAct() ? null : h('span', { class: 'tag tag-view-only' }, 'View only')));
  const figuresNode = summary(kds);
  return region('kitchen-queue', [], () => h('div', { class: 'kitchen-queue' }, figuresNode, tools, note, body));
}

export function renderKitchen() {
  const kds = state.kds;
  const configure = canConfigureKitchen(role());
  const stationName = kds.station ? kds.stations.find((s) => s.id === kds.station)?.name ?? '' : '';
  const title = kitchenTitle({ config: configure && kds.config, view: kds.view, stationName });
  const heading = region('kitchen-heading', [title, kds.loading, configure, kds.config], () => pageHeading('EVERY STATION. EVERY DETAIL.', title,
    'Item-level preparation, with every course and request in view. Ready items stay at the pass until the floor serves the order.',
    h('div', { class: 'kitchen-heading-tools' },
      h('span', { id: 'kitchen-live', class: `kitchen-live${kds.loading ? ' busy' : ''}`, role: 'status' },
        kds.loading ? 'Refreshing…' : 'Refreshes every 15 seconds'),
      configure ? button(kds.config ? 'Back to queue' : 'Stations & routing', toggleKitchenConfig, 'button',
        { id: 'kitchen-config-toggle' }) : null)));
  const error = region('kitchen-error', [kds.error, kds.loaded], () => (kds.error ? h('div', { class: 'banner banner-alert kitchen-error', role: 'alert' },
    h('p', {}, kds.loaded ? `${kds.error}${KITCHEN_TEXT.staleSuffix}` : kds.error),
    button('Retry refresh', () => loadKitchen(true), 'button small', { id: 'kitchen-retry-refresh' })) : null));
  const truncated = region('kitchen-truncated', [kds.truncated],
    () => (kds.truncated ? h('div', { class: 'banner banner-warning', role: 'status' }, h('p', {}, KITCHEN_TEXT.truncated)) : null));
  const content = region('kitchen-content', null, () => {
    if (!kds.loaded && kds.loading) {
      return h('div', { class: 'loading-panel', role: 'status' },
        h('span', { class: 'spinner', 'aria-hidden': 'true' }), h('p', {}, KITCHEN_TEXT.loading));
    }
    return configure && kds.config ? renderKitchenConfig() : queue(kds);
  });
  return region('kitchen', [], () => h('section', { class: 'view view-kitchen' }, heading, error, truncated, content));
}

registerView('kitchen', { render: renderKitchen, read: loadKitchen, load: () => loadKitchen(false) });
hooks.retryKitchen = retryKitchen;
