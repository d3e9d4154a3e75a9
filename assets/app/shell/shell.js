// The staff frame: sidebar or compact tabs, top bar, banners and the view.
import { apiClient } from '../../web/api.js';
import { isOpen, readable } from '../../rules/core.js';
import { avatarLetter } from '../../rules/records.js';
import { state, pendingPayments } from '../ground/state.js';
import { h, icon, button, brand, brandMark } from '../ground/dom.js';
import { hooks } from '../ground/registry.js';
import { isCompactNav, navExpandedFrom, viewTitle, SURFACE_LABELS, STAFF_OUTCOME_WARNING } from '../ground/rules.js';
import { currentEntries } from '../ground/access.js';
import { connection, statusElements, transportBanner } from '../services/connection.js';
import { region } from '../ground/regions.js';
import { render, renderPreservingFocus } from '../ground/render.js';
import { navigate, logout, switchOutlet } from '../flows/actions.js';
import { refresh } from '../flows/refresh.js';
import { renderView } from './views.js';
import { renderSignin } from './signin.js';
import { renderGuestPlaceholder } from '../areas/guest/guest.js';

const NAV_KEY = 'tabrix.navExpanded';

function navExpanded() {
  try {
    return navExpandedFrom(localStorage.getItem(NAV_KEY));
  } catch {
    return false;
  }
}

function toggleNav() {
  try {
    localStorage.setItem(NAV_KEY, navExpanded() ? '0' : '1');
  } catch {
    // Without storage the rail stays; nothing else depends on it.
  }
  render();
}

function openOrderCount() {
  return state.orders.filter((order) => isOpen(order)).length;
}

function navButton(entry, tab = false) {
  const current = state.view === entry.view;
  const count = entry.view === 'orders' ? openOrderCount() : 0;
  return h('button', {
    type: 'button',
    id: `nav-${entry.view}`,
    class: `${tab ? 'tab' : 'nav-item'}${current ? ' active' : ''}`,
    'aria-current': current ? 'page' : null,
    disabled: entry.disabled,
    title: entry.disabled ? `${entry.label} unavailable on this authority` : entry.label,
    onclick: () => navigate(entry.view),
  },
  icon(entry.view),
  h('span', { class: 'nav-label' }, entry.label),
  count ? h('span', { class: 'nav-count', 'aria-label': `${count} open` }, String(count)) : null);
}

function signOutButton(className) {
  return h('button', { type: 'button', class: className, onclick: () => logout() },
    icon('logout'), h('span', { class: 'nav-label' }, 'Sign out'));
}

function sidebar(entries) {
  const user = state.session.user ?? {};
  return h('aside', { class: 'sidebar', 'aria-label': 'Navigation' },
    h('div', { class: 'sidebar-brand' },
      brandMark(),
      h('div', { class: 'brand-text' },
        h('strong', {}, brand()),
        h('span', {}, 'RESTAURANT WORKSPACE'))),
    h('p', { class: 'surface-label' }, SURFACE_LABELS[state.mode]),
    h('nav', { class: 'nav-list' }, entries.map((entry) => navButton(entry))),
    h('div', { class: 'user-block' },
      h('span', { class: 'avatar', 'aria-hidden': 'true' }, avatarLetter(user)),
      h('div', { class: 'user-text' },
        h('strong', {}, user.name ?? ''),
        h('span', {}, readable(user.role))),
      signOutButton('button ghost sign-out')));
}

function outletPicker() {
  const outlets = state.session.outlets ?? [];
  const busy = state.sending || state.mutation || state.writes > 0;
  return h('select', {
    id: 'outlet-picker',
    class: 'outlet-picker',
    'aria-label': 'Outlet',
    disabled: busy || outlets.length === 0,
    onchange: (event) => switchOutlet(event.target.value),
  }, outlets.length
    ? outlets.map((outlet) => h('option', { value: outlet.id, selected: outlet.id === state.outlet }, outlet.name))
    : h('option', { value: '' }, 'No outlet'));
}

function topbar(entries, compact, status) {
  const expanded = navExpanded();
  const lead = compact
    ? h('div', { class: 'topbar-lead' },
      brandMark(),
      h('nav', { class: 'tabs', 'aria-label': 'Navigation' }, entries.map((entry) => navButton(entry, true))))
    : h('div', { class: 'topbar-lead' },
      h('button', {
        type: 'button', class: 'icon-button nav-toggle',
        'aria-label': expanded ? 'Collapse navigation' : 'Expand navigation',
        'aria-expanded': expanded ? 'true' : 'false',
        onclick: toggleNav,
      }, '☰'),
      h('p', { class: 'breadcrumb' },
        h('span', {}, brand()), h('span', { 'aria-hidden': 'true' }, ' / '),
        h('strong', {}, viewTitle(state.view, state.mode))));
  return h('header', { class: 'topbar' },
    lead,
    h('div', { class: 'topbar-tools' },
      status,
      outletPicker(),
      h('button', {
        type: 'button', id: 'refresh-workspace', class: 'button ghost refresh',
        disabled: state.loading, onclick: () => refresh(true),
        title: 'Refresh workspace',
      }, icon('refresh'), h('span', { class: 'refresh-label' }, 'Refresh workspace')),
      h('span', { class: 'role-label' }, readable(state.session.user?.role)),
      compact ? signOutButton('button ghost sign-out') : null));
}

// What the banners say, as data: the region compares it to decide a redraw.
function bannerEntries() {
  const owner = state.session?.user?.role === 'owner';
  const list = [];
  const add = (kind, text, action) => list.push({ kind, text, action });
  if (state.pendingStatus) {
    add('warning', 'An order status change is awaiting confirmation. Keep its original request before making another status change.',
      { label: 'Retry status change', run: () => hooks.retryStatus(), className: 'button small', disabled: state.mutation });
  }
  if (apiClient.isHA() && state.session) {
    add('note', 'Replicated outlet authority · Reports, staff administration and workspace controls are unavailable in this build.');
  }
  if (state.staffScopeWarning) {
    add('warning', STAFF_OUTCOME_WARNING, {
      label: 'Understood',
      run: () => {
        state.staffScopeWarning = false;
        renderPreservingFocus();
      },
      className: 'button small',
    });
  }
  if (owner && state.staff.pending) {
    add('warning', 'A staff action is awaiting confirmation. Refresh and review its outcome before another staff change.',
      { label: 'Review staff action', id: 'staff-review-open', run: () => hooks.openStaffReview(), className: 'button small', disabled: state.mutation || state.staff.loading });
  }
  if (state.kds.pending) {
    add('warning', `Kitchen confirmation pending: ${hooks.kitchenDescription(state.kds.pending)}. Retry the original request before another kitchen change.`,
      { label: 'Retry kitchen action', run: () => hooks.retryKitchen(), className: 'button small', disabled: state.mutation });
  }
  if (pendingPayments.size) {
    add('warning', 'A settlement is awaiting confirmation. Resolve it before taking another payment for this bill.',
      { label: 'Resolve settlement', run: () => hooks.resolveSettlement([...pendingPayments.values()][0]), className: 'button small' });
  }
  if (state.pendingShift) {
    add('warning', 'A cash-shift action is awaiting confirmation.',
      { label: 'Resolve cash action', run: () => hooks.resolveCash(), className: 'button small' });
  }
  if (state.error) {
    add('alert', state.error, {
      label: 'Dismiss',
      run: () => {
        state.error = '';
        renderPreservingFocus();
      },
      className: 'button small ghost',
    });
  }
  if (state.edge === 'unreachable') {
    add('danger', 'Billing paused on this device: the outlet server cannot be reached over the LAN. No order, bill or invoice number is issued until the server confirms it, so nothing can be billed twice. Drafts remain on this device during this session. Internet loss alone does not stop billing.');
  }
  return list;
}

function banner({ kind, text, action }) {
  return h('div', { class: `banner banner-${kind}`, role: kind === 'alert' ? 'alert' : 'status' },
    h('p', {}, text),
    action ? button(action.label, action.run, action.className, { id: action.id, disabled: action.disabled }) : null);
}

function banners() {
  const entries = bannerEntries();
  const shown = JSON.stringify(entries.map(({ kind, text, action }) => [kind, text, action?.label, action?.disabled]));
  return region('banners', [shown, connection().banner],
    () => h('div', { class: 'banners' }, transportBanner(), entries.map(banner)));
}

function loadingPanel() {
  return h('div', { class: 'loading-panel', role: 'status' },
    h('span', { class: 'spinner', 'aria-hidden': 'true' }), h('p', {}, 'Loading your workspace…'));
}

function navKey(entries) {
  return entries.map((entry) => `${entry.view}:${entry.label}:${entry.disabled}`).join('|');
}

export function renderFrame() {
  const entries = currentEntries();
  const compact = isCompactNav(entries);
  const expanded = navExpanded();
  const layout = compact ? 'no-sidebar' : expanded ? 'nav-expanded' : 'nav-collapsed';
  const navShown = [state.session, state.mode, state.view, openOrderCount(), navKey(entries)];
  const busy = state.sending || state.mutation || state.writes > 0;
  const side = compact ? null : region('sidebar', navShown, () => sidebar(entries));
  const status = region('status', [JSON.stringify(connection())], statusElements);
  const top = region('topbar', [...navShown, compact, expanded, state.outlet, busy],
    () => topbar(entries, compact, status));
  // Kept in step in place: a refresh marks its button without a render, and a
  // refused outlet switch leaves the picker on the outlet still selected.
  top.querySelector('#refresh-workspace').disabled = state.loading;
  const picker = top.querySelector('#outlet-picker');
  if (picker && state.outlet && picker.value !== state.outlet) picker.value = state.outlet;
  const notes = banners();
  const content = region('content', null,
    () => (state.loading && state.menu.length === 0 ? loadingPanel() : renderView(state.view)));
  const main = region('main', [], () => h('main', { id: 'main-content', class: 'main', tabindex: '-1' }, notes, content));
  const frame = region('frame', [compact], () => h('div', {}, side, h('div', { class: 'workspace' }, top, main)));
  frame.className = `frame mode-${state.mode} ${layout}`;
  frame.dataset.view = state.view;
  frame.setAttribute('aria-busy', state.loading ? 'true' : 'false');
  return frame;
}

// The whole page for what is open: a guest link, the sign-in or the frame.
export function renderPage() {
  const root = document.getElementById('app');
  if (!root) return;
  let page;
  if (state.trackingToken) page = hooks.renderTracking?.() ?? renderGuestPlaceholder('tracking');
  else if (state.publicToken) page = hooks.renderGuestMenu?.() ?? renderGuestPlaceholder('table');
  else if (!state.session) page = renderSignin();
  else page = renderFrame();
  if (root.firstChild !== page || root.childNodes.length !== 1) root.replaceChildren(page);
  root.removeAttribute('aria-busy');
}
