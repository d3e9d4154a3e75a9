// What the signed-in role may open on the current authority.
import { apiClient } from '../../web/api.js';
import { state } from './state.js';
import { navEntries, capabilities } from './rules.js';

function authority() {
  return {
    role: state.session?.user?.role,
    ha: apiClient.isHA(),
    supports: (name) => apiClient.supports(name),
  };
}

export function currentCapabilities() {
  return capabilities(authority());
}

export function currentEntries() {
  return navEntries({ ...authority(), mode: state.mode });
}
