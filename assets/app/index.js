// What the area modules import from the frame.
export {
  state, scopeGuard, publicGuard, guestDrafts, trackingTables, pendingPayments, shell, controllers,
  publicCapability, guestOpen, resetArea, setOutletDate, renewController, abortController,
  freshKds, freshStaff, freshInventory, freshInsights, freshInvoicing, freshAggregators,
  freshOutlets, freshOverview, freshServicePoints, freshDraft,
} from './state.js';
export {
  h, icon, button, field, empty, tag, currency, brand, brandMark, applyBrand, pageHeading,
} from './dom.js';
export { toast, showModal, closeModal, modalOpen } from './feedback.js';
export { render, renderPreservingFocus } from './render.js';
export { api, invalidateScope, resetPrivateUI, EXPIRED } from './requests.js';
export { navigate, logout, switchOutlet } from './actions.js';
export { refresh } from './refresh.js';
export { route, pollOnce } from './router.js';
export { registerView, views, hooks, registerSettingsPanel, settingsPanels } from './registry.js';
export { STAFF_OUTCOME_WARNING } from './rules.js';
