// Reading the four insights together: applied only while the screen state,
// its read generation and the scope are those the read started with.
import { state, scopeGuard } from '../../ground/state.js';
import { renderPreservingFocus } from '../../ground/render.js';
import { api } from '../../services/requests.js';
import { currentCapabilities } from '../../ground/access.js';
import { rangeQuery } from '../../../rules/insights.js';

export const insightsAvailable = () => Boolean(currentCapabilities().insights);

export async function loadInsights() {
  if (!state.session || !insightsAvailable()) return;
  const ins = state.insights;
  ins.version += 1;
  const version = ins.version;
  const snapshot = scopeGuard.capture(state.session.token, state.outlet);
  const same = () => state.insights === ins && ins.version === version;
  ins.loading = true;
  ins.error = '';
  renderPreservingFocus();
  // A tab without a chosen period reads its own default window.
  const query = (tab, fallback) => (ins.ranges[tab] ? `?${rangeQuery(ins.ranges[tab])}` : fallback);
  try {
    const [costing, reorder, foodCost, wastage] = await Promise.all([
      api(`/insights/costing${query('costing', '?days=30')}`), api(`/insights/reorder${query('reorder', '?lookback=14')}`),
      api(`/insights/food-cost${query('budget', '')}`), api(`/insights/wastage${query('wastage', '?days=28')}`),
    ]);
    if (!same() || !scopeGuard.current(snapshot, state.session?.token, state.outlet)) return;
    Object.assign(ins, { costing, reorder, foodCost, wastage });
  } catch (error) {
    if (same()) ins.error = error?.message ?? String(error);
  } finally {
    if (same()) {
      ins.loading = false;
      renderPreservingFocus();
    }
  }
}

