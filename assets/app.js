// Entry of the staff app: wires the frame to the page and the transport.
import { apiClient } from './api.js';
import { state } from './app/state.js';
import { renderPreservingFocus } from './app/render.js';
import { showConnection } from './app/shell.js';
import { route, startPoll, warnBeforeLeaving } from './app/router.js';

apiClient.subscribe(() => showConnection());

function networkChanged() {
  state.network = navigator.onLine !== false;
  renderPreservingFocus();
}
window.addEventListener('online', networkChanged);
window.addEventListener('offline', networkChanged);
window.addEventListener('popstate', () => route());
window.addEventListener('beforeunload', warnBeforeLeaving);

startPoll();
route();
