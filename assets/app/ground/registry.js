// Where the area modules plug into the frame. Each area registers its view
// (render, and optionally read/load) and fills the hooks it owns; until then
// the frame shows a calm placeholder and the hooks do nothing.

// view name → { render(), read?(manual): replaces the workspace refresh on
// that view (kitchen, inventory, cash), load?(): runs when the view is opened }
export const views = new Map();

export function registerView(name, definition) {
  views.set(name, definition);
}

// Panels of the workspace settings view, each owned by its area module:
// { id, order, visible?(): boolean, load?(): Promise, render(): Node }.
// The view shows only the panels that are visible for the session.
export const settingsPanels = [];

export function registerSettingsPanel(panel) {
  const at = settingsPanels.findIndex((p) => p.id === panel.id);
  if (at >= 0) settingsPanels.splice(at, 1);
  settingsPanels.push(panel);
  settingsPanels.sort((a, b) => (a.order ?? 0) - (b.order ?? 0));
}

export const hooks = {
  // Staff administration: the typed credential form and the pending review.
  clearCredentialForm: () => {},
  credentialTyped: () => false,
  openStaffReview: () => {},
  loadStaff: async () => {},
  // Order status, settlement, kitchen and cash confirmations.
  retryStatus: () => {},
  retryKitchen: () => {},
  kitchenDescription: (pending) => pending?.description ?? '',
  resolveSettlement: () => {},
  resolveCash: () => {},
  // Reads started by the refresh and the views.
  loadServicePoints: async () => {},
  loadReport: async () => {},
  // Settings panels started by a manual refresh or opening the view.
  loadSettingsPanels: () => {},
  // Guest views: menu of a table link, tracked order.
  renderGuestMenu: null,
  renderTracking: null,
  loadGuestMenu: async () => {},
  loadTracked: async () => {},
};

// Dialogs and actions one area offers the others by name, so that no area
// imports another: the floor asks for "table-payment", the orders area
// provides it. Asking for a name nobody provided does nothing.
const provided = new Map();

export function provide(name, action) {
  provided.set(name, action);
}

export function ask(name, ...args) {
  return provided.get(name)?.(...args);
}

// Whether some area offers the name, for controls that would do nothing.
export function offered(name) {
  return provided.has(name);
}
