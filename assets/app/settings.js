// The workspace settings view: a column of panels that the area modules
// register. Opening the view, a manual refresh and an outlet switch load them.
import { h, pageHeading, brand } from './dom.js';
import { registerView, hooks, settingsPanels } from './registry.js';

function visiblePanels() {
  return settingsPanels.filter((panel) => !panel.visible || panel.visible());
}

export function loadSettingsPanels() {
  for (const panel of visiblePanels()) panel.load?.();
}

export function renderSettings() {
  return h('section', { class: 'view view-settings' },
    pageHeading(brand(), 'Workspace settings'),
    h('div', { class: 'settings-panels' },
      visiblePanels().map((panel) => h('section', { class: 'panel settings-panel', id: `settings-${panel.id}` },
        panel.render()))));
}

registerView('settings', { render: renderSettings });
hooks.loadSettingsPanels = loadSettingsPanels;
