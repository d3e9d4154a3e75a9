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

// The section last chosen in the index: the view opens there again.
let chosen = '';
let shown = null;

function sectionTitle(section) {
  const heading = section.querySelector('h3');
  if (!heading) return '';
  const own = [...heading.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE).map((node) => node.textContent);
  return (own.join('').trim() || heading.textContent).trim();
}

function goTo(id) {
  chosen = id;
  const section = document.getElementById(id);
  if (!section) return;
  section.scrollIntoView({ block: 'start' });
  section.querySelector('h3')?.focus({ preventScroll: true });
}

function sectionIndex(sections) {
  return h('nav', { class: 'settings-index', 'aria-label': 'Settings sections' },
    sections.map((section) => [section.id, sectionTitle(section)]).filter(([, title]) => title)
      .map(([id, title]) => h('button', {
        type: 'button', class: `chip${id === chosen ? ' active' : ''}`, 'data-section': id,
        'aria-current': id === chosen ? 'true' : null,
        onclick: () => {
          goTo(id);
          for (const other of document.querySelectorAll('.settings-index .chip')) {
            const current = other.dataset.section === id;
            other.classList.toggle('active', current);
            if (current) other.setAttribute('aria-current', 'true');
            else other.removeAttribute('aria-current');
          }
        },
      }, title)));
}

export function renderSettings() {
  const owner = state.session?.user?.role === 'owner';
  const dishes = state.menu.length;
  const tables = state.tables.length;
  const categories = new Set(state.menu.map((item) => item.category)).size;
  const sections = visiblePanels().map((panel) => h('section', {
    class: 'panel settings-panel', id: `settings-${panel.id}`,
  }, panel.render()));
  for (const section of sections) section.querySelector('h3')?.setAttribute('tabindex', '-1');
  const entering = !shown?.isConnected;
  const view = h('section', { class: 'view view-settings' },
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
  shown = view;
  if (entering && chosen) requestAnimationFrame(() => { if (view.isConnected) goTo(chosen); });
  return view;
}

registerView('settings', { render: renderSettings });
hooks.loadSettingsPanels = loadSettingsPanels;
