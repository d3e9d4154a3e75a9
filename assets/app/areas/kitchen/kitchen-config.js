// Preparation stations and the routing of dishes to them, for owners and
// managers. Changes apply to future tickets only.
import { readable } from '../../../rules/core.js';
import { canConfigureKitchen, stationBody } from '../../../rules/kds.js';
import { state } from '../../ground/state.js';
import { h, button, field, empty } from '../../ground/dom.js';
import { showModal, closeModal } from '../../services/feedback.js';
import { coursePicker } from '../../ground/course-picker.js';
import { kitchenBusy, recordConfiguration, role } from './kitchen-actions.js';

const DEFAULT_STATION = 'kitchen';

function refused() {
  return !canConfigureKitchen(role()) || kitchenBusy();
}

export function showStationForm(station = null) {
  if (refused()) return;
  const editing = Boolean(station);
  const isDefault = station?.id === DEFAULT_STATION;
  const name = h('input', { id: 'station-name', maxlength: '80', required: true, value: station?.name ?? '', autocomplete: 'off' });
  const order = h('input', {
    id: 'station-order', inputmode: 'numeric', required: true, value: String(station?.sort_order ?? 0), autocomplete: 'off',
  });
  const active = editing ? h('input', {
    id: 'station-active', type: 'checkbox', checked: isDefault || station.active !== false, disabled: isDefault,
  }) : null;
  const save = () => {
    const body = stationBody({ name: name.value, sortOrder: order.value, station, active: active?.checked ?? true });
    if (!body) return;
    closeModal();
    recordConfiguration({
      path: editing ? `/kds/stations/${encodeURIComponent(station.id)}` : '/kds/stations',
      method: editing ? 'PATCH' : 'POST',
      body,
      description: `${editing ? 'Update' : 'Create'} station ${body.name}`,
    });
  };
  showModal(editing ? 'Edit preparation station' : 'Add preparation station', h('form', {
    class: 'kitchen-form',
    onsubmit: (event) => {
      event.preventDefault();
      save();
    },
  },
  field('Station name', name),
  field('Display order', order),
  editing ? h('label', { class: 'check' }, active, h('span', {}, 'Active for new orders')) : null,
  isDefault ? h('p', { class: 'field-hint' }, 'The default station always remains active.') : null,
  h('p', { class: 'kitchen-footnote' }, 'Changes apply to future tickets. Existing item snapshots stay unchanged.'),
  h('div', { class: 'modal-actions' },
    button('Cancel', () => closeModal(), 'button'),
    h('button', { type: 'submit', class: 'button primary', id: 'save-station' }, 'Save station'))));
}

export function showRoutingForm(route) {
  if (refused() || !route) return;
  const stations = state.kds.stations;
  let course = route.course;
  const station = h('select', { id: 'route-station' }, stations.map((s) => h('option', {
    value: s.id, selected: s.id === route.station_id, disabled: s.active === false,
  }, s.active === false ? `${s.name} · inactive` : s.name)));
  const save = () => {
    const chosen = stations.find((s) => s.id === station.value);
    if (!chosen || chosen.active === false) return;
    closeModal();
    recordConfiguration({
      path: `/kds/routing/${encodeURIComponent(route.menu_item_id)}`,
      method: 'PATCH',
      body: { station_id: chosen.id, course, version: route.version },
      description: `Update routing for ${route.menu_item_name}`,
    });
  };
  const picker = coursePicker('route-course', course, (value) => { course = value; }, false);
  // Without a default entry the picker shows its first course for an unset one.
  course = picker.value;
  showModal(`Route ${route.menu_item_name}`, h('form', {
    class: 'kitchen-form',
    onsubmit: (event) => {
      event.preventDefault();
      save();
    },
  },
  field('Preparation station', station),
  field('Default course', picker),
  h('p', { class: 'kitchen-footnote' }, 'Applies to new orders only. Courses do not delay or automatically fire items.'),
  h('div', { class: 'modal-actions' },
    button('Cancel', () => closeModal(), 'button'),
    h('button', { type: 'submit', class: 'button primary', id: 'save-routing' }, 'Save routing'))));
}

export function renderKitchenConfig() {
  if (!canConfigureKitchen(role())) {
    return empty('Configuration unavailable', 'An owner or manager can configure stations and routing.');
  }
  const { stations, routes } = state.kds;
  const busy = kitchenBusy();
  return h('div', { class: 'kitchen-config' },
    h('section', { class: 'panel kitchen-panel' },
      h('header', { class: 'kitchen-panel-head' },
        h('h3', {}, 'Preparation stations'),
        button('Add station', () => showStationForm(null), 'button primary', { id: 'add-station', disabled: busy })),
      h('p', { class: 'kitchen-note' }, 'Inactive stations keep their existing tickets. Reroute menu items before pausing a station to keep new orders flowing.'),
      h('ul', { class: 'config-list' }, stations.map((station) => h('li', { class: 'config-row', 'data-station': station.id },
        h('div', {},
          h('strong', {}, station.name),
          h('span', { class: 'config-detail' },
            `${station.id === DEFAULT_STATION ? 'Default station · ' : ''}${station.active === false ? 'Inactive' : 'Active'}`)),
        button('Edit', () => showStationForm(station), 'button small', { disabled: busy }))))),
    h('section', { class: 'panel kitchen-panel' },
      h('header', { class: 'kitchen-panel-head' },
        h('h3', {}, 'Menu routing'),
        h('span', { class: 'tag' }, `${routes.length} ${routes.length === 1 ? 'route' : 'routes'}`)),
      h('p', { class: 'kitchen-note' }, 'Choose the station and default course for future tickets. All courses queue immediately; existing tickets keep their original routing.'),
      h('ul', { class: 'config-list' }, routes.map((route) => h('li', { class: 'config-row', 'data-route': route.menu_item_id },
        h('div', {},
          h('strong', {}, route.menu_item_name),
          h('span', { class: 'config-detail' },
            `${route.station_name}${route.station_active === false ? ' (inactive)' : ''} · ${readable(route.course)}`)),
        button('Route', () => showRoutingForm(route), 'button small', { disabled: busy }))))));
}
