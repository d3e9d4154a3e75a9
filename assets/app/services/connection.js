// The connection line, its hint and the transport banner.
import { apiClient } from '../../web/api.js';
import { state } from '../ground/state.js';
import { h } from '../ground/dom.js';
import { connectionView } from '../ground/rules.js';

// Asked on every redraw: one formatter, made on first use.
let edgeTimeFormat;

function edgeTime() {
  if (!state.edgeAt) return '';
  edgeTimeFormat ??= new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: 'numeric', second: 'numeric' });
  return edgeTimeFormat.format(state.edgeAt);
}

export function connection() {
  return connectionView({
    ha: apiClient.isHA(),
    phase: apiClient.getConnection()?.phase,
    edge: state.edge,
    edgeAtText: edgeTime(),
    online: state.network,
  });
}

export function statusElements() {
  const view = connection();
  return h('span', { class: 'connection' },
    h('span', { id: 'connection-status', class: `status status-${view.state}`, title: view.title, role: 'status' },
      h('span', { class: 'status-dot', 'aria-hidden': 'true' }), view.text),
    h('span', { id: 'network-hint', class: 'network-hint' }, view.hint));
}

export function transportBanner() {
  const { banner } = connection();
  return h('div', { id: 'transport-banner', class: 'banner banner-warning', role: 'status', hidden: !banner }, banner);
}

// Connection changes replace only these elements, never the page, so typed
// fields and open dialogs are left alone.
export function showConnection() {
  const view = connection();
  const status = document.getElementById('connection-status');
  if (status) {
    status.className = `status status-${view.state}`;
    status.title = view.title;
    status.replaceChildren(h('span', { class: 'status-dot', 'aria-hidden': 'true' }), view.text);
  }
  const hint = document.getElementById('network-hint');
  if (hint) hint.textContent = view.hint;
  const banner = document.getElementById('transport-banner');
  if (banner) {
    banner.textContent = view.banner;
    banner.hidden = !view.banner;
  }
}
