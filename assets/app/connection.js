// The connection line, its hint and the transport banner.
import { apiClient } from '../api.js';
import { state } from './state.js';
import { h } from './dom.js';
import { connectionView } from './rules.js';

function edgeTime() {
  return state.edgeAt ? state.edgeAt.toLocaleTimeString() : '';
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
