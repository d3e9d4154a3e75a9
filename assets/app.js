// Entry of the staff app: wires the frame to the page and the transport.
import { apiClient } from './api.js';
import { state } from './app/state.js';
import { renderPreservingFocus } from './app/render.js';
import { showConnection } from './app/shell.js';
import { route, startPoll, warnBeforeLeaving } from './app/router.js';
import './app/areas.js';

apiClient.subscribe(() => showConnection());

// The sign-in form holds typed text that a render would drop; it shows no
// network hint, so only the frame re-renders.
function networkChanged() {
  state.network = navigator.onLine !== false;
  if (state.session) renderPreservingFocus();
  else showConnection();
}
window.addEventListener('online', networkChanged);
window.addEventListener('offline', networkChanged);
window.addEventListener('popstate', () => route());
window.addEventListener('beforeunload', warnBeforeLeaving);

startPoll();
route();
