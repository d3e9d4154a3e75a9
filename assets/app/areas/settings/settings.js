// The workspace settings view: a column of panels that the area modules
// register. Opening the view, a manual refresh and an outlet switch load them.
import { state } from '../../ground/state.js';
import { h, pageHeading } from '../../ground/dom.js';
import { registerView, hooks, settingsPanels } from '../../ground/registry.js';
import { renderPreservingFocus } from '../../ground/render.js';

function visiblePanels() {
  return settingsPanels.filter((panel) => !panel.visible || panel.visible());
}

export function loadSettingsPanels() {
  for (const panel of visiblePanels()) panel.load?.();
}

function figure(value, label) {
  return h('div', { class: 'figure' }, h('strong', {}, String(value)), h('span', {}, label));
}

// The section chosen in the index ('' for all of them); the view keeps it
// while the page lives, so coming back opens the same section.
let chosen = '';

function sectionTitle(section) {
  const heading = section.querySelector('h3');
  if (!heading) return '';
  const own = [...heading.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE).map((node) => node.textContent);
  return (own.join('').trim() || heading.textContent).trim();
}

function choose(id) {
  chosen = id;
  renderPreservingFocus();
  document.querySelector('.view-settings')?.scrollIntoView({ block: 'start' });
}

function indexChip(id, title) {
  const current = id === chosen;
  return h('button', {
    type: 'button', id: `settings-index-${id || 'all'}`, class: `chip${current ? ' active' : ''}`, 'data-section': id,
    'aria-current': current ? 'true' : null, onclick: () => choose(id),
  }, title);
}

function sectionIndex(sections) {
  return h('nav', { class: 'settings-index', 'aria-label': 'Settings sections' },
    indexChip('', 'All sections'),
    sections.map((section) => [section.id, sectionTitle(section)]).filter(([, title]) => title)
      .map(([id, title]) => indexChip(id, title)));
}

export function renderSettings() {
  const owner = state.session?.user?.role === 'owner';
  const dishes = state.menu.length;
  const tables = state.tables.length;
  const categories = new Set(state.menu.map((item) => item.category)).size;
  const sections = visiblePanels().map((panel) => h('section', {
    class: 'panel settings-panel', id: `settings-${panel.id}`,
  }, panel.render()));
  if (!sections.some((section) => section.id === chosen)) chosen = '';
  for (const section of sections) section.hidden = Boolean(chosen) && section.id !== chosen;
  return h('section', { class: 'view view-settings' },
    pageHeading('MAKE YOURSELF AT HOME', 'Your workspace, your way.',
      owner
        ? 'Manage the brand, menu, tables and staff for this restaurant.'
        : 'Manage the brand, menu, and tables for this restaurant.',
      h('div', { class: 'figures', 'aria-label': 'This outlet' },
        figure(dishes, dishes === 1 ? 'dish' : 'dishes'),
        figure(categories, categories === 1 ? 'category' : 'categories'),
        figure(tables, tables === 1 ? 'table' : 'tables'))),
    sectionIndex(sections),
    h('div', { class: 'settings-panels' }, sections));
}

registerView('settings', { render: renderSettings });
hooks.loadSettingsPanels = loadSettingsPanels;
