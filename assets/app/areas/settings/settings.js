// The workspace settings view: a column of panels that the area modules
// register. Opening the view, a manual refresh and an outlet switch load them.
import { state } from '../../ground/state.js';
import { h, pageHeading } from '../../ground/dom.js';
import { registerView, hooks, settingsPanels } from '../../ground/registry.js';

function visiblePanels() {
  return settingsPanels.filter((panel) => !panel.visible || panel.visible());
}

export function loadSettingsPanels() {
  for (const panel of visiblePanels()) panel.load?.();
}

function figure(value, label) {
  return h('div', { class: 'figure' }, h('strong', {}, String(value)), h('span', {}, label));
}

export function renderSettings() {
  const owner = state.session?.user?.role === 'owner';
  const dishes = state.menu.length;
  const tables = state.tables.length;
  const categories = new Set(state.menu.map((item) => item.category)).size;
  return h('section', { class: 'view view-settings' },
    pageHeading('MAKE YOURSELF AT HOME', 'Your workspace, your way.',
      owner
        ? 'Manage the brand, menu, tables and staff for this restaurant.'
        : 'Manage the brand, menu, and tables for this restaurant.',
      h('div', { class: 'figures', 'aria-label': 'This outlet' },
        figure(dishes, dishes === 1 ? 'dish' : 'dishes'),
        figure(categories, categories === 1 ? 'category' : 'categories'),
        figure(tables, tables === 1 ? 'table' : 'tables'))),
    h('div', { class: 'settings-panels' },
      visiblePanels().map((panel) => h('section', { class: 'panel settings-panel', id: `settings-${panel.id}` },
        panel.render()))));
}

registerView('settings', { render: renderSettings });
hooks.loadSettingsPanels = loadSettingsPanels;
