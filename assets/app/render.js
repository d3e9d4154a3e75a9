// Whole-page rendering and the focus-preserving form screens use while typing.
import { state } from './state.js';
import { hooks } from './registry.js';
import { renderSignin } from './signin.js';
import { renderFrame } from './shell.js';
import { renderGuestPlaceholder } from './guest.js';

export function render() {
  const root = document.getElementById('app');
  if (!root) return;
  let page;
  if (state.trackingToken) page = hooks.renderTracking?.() ?? renderGuestPlaceholder('tracking');
  else if (state.publicToken) page = hooks.renderGuestMenu?.() ?? renderGuestPlaceholder('table');
  else if (!state.session) page = renderSignin();
  else page = renderFrame();
  root.replaceChildren(page);
  root.removeAttribute('aria-busy');
}

const NO_SELECTION = new Set(['number', 'email', 'checkbox', 'radio', 'range', 'color', 'date']);

export function renderPreservingFocus() {
  const active = document.activeElement;
  const id = active && active !== document.body ? active.id : '';
  let selection = null;
  if (id && typeof active.selectionStart === 'number' && !NO_SELECTION.has(active.type)) {
    selection = [active.selectionStart, active.selectionEnd, active.selectionDirection];
  }
  render();
  if (!id) return;
  const again = document.getElementById(id);
  if (!again) return;
  again.focus({ preventScroll: true });
  if (selection) {
    try {
      again.setSelectionRange(...selection);
    } catch {
      // Controls without a text selection keep just the focus.
    }
  }
}
