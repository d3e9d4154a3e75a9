// Entry of the staff app: wires the frame to the page and the transport.
import { apiClient } from './web/api.js';
import { state } from './app/ground/state.js';
import { setPainter, renderPreservingFocus } from './app/ground/render.js';
import { showConnection } from './app/services/connection.js';
import { renderPage } from './app/shell/shell.js';
import { route, startPoll, warnBeforeLeaving } from './app/flows/router.js';
import './app/shell/areas.js';

setPainter(renderPage);
apiClient.subscribe(() => showConnection());

// The sign-in form holds typed text that a render would drop; it shows no
// network hint, so only the frame re-renders.
function networkChanged() {
  state.network = navigator.onLine !== false;
  showConnection();
  if (state.session) renderPreservingFocus();
}
window.addEventListener('online', networkChanged);
window.addEventListener('offline', networkChanged);
window.addEventListener('popstate', () => route());
window.addEventListener('beforeunload', warnBeforeLeaving);

startPoll();
route();
