// Toast line and the single dialog.
import { state, pendingPayments } from '../ground/state.js';
import { h } from '../ground/dom.js';
import { hooks } from '../ground/registry.js';
import { renderPreservingFocus } from '../ground/render.js';

export const TOAST_MS = 4500;
let toastTimer = null;

/** Shows a message; `action` ({ label, run }) adds one button that acts and hides the line. */
export function toast(message, action) {
  const line = document.getElementById('toast');
  if (!line) return;
  line.textContent = String(message);
  if (action) {
    line.append(' ', h('button', {
      type: 'button', class: 'button small', 'data-action': 'toast-action',
      onclick: () => {
        clearTimeout(toastTimer);
        line.classList.remove('visible');
        line.hidden = true;
        action.run();
      },
    }, action.label));
  }
  line.hidden = false;
  line.classList.add('visible');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => {
    line.classList.remove('visible');
    line.hidden = true;
  }, TOAST_MS);
}

// Copies a link for pasting elsewhere; where the clipboard is refused, the
// toast shows the link to copy by hand.
export async function copyLink(address) {
  try {
    await navigator.clipboard.writeText(address);
    toast('Link copied');
  } catch {
    toast(address);
  }
}

let returnFocus = null;
const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href]';

export function modalOpen() {
  return Boolean(document.getElementById('modal-root')?.firstChild);
}

function trapTab(event, dialog) {
  const items = [...dialog.querySelectorAll(FOCUSABLE)]
    .filter((el) => !el.closest('[hidden]') && el.getAttribute('type') !== 'hidden');
  event.preventDefault();
  if (!items.length) return;
  const at = items.indexOf(document.activeElement);
  const step = event.shiftKey ? -1 : 1;
  const next = at < 0 ? (event.shiftKey ? items.length - 1 : 0) : (at + step + items.length) % items.length;
  items[next].focus();
  // As a browser does when Tab reaches a text field: typing replaces it.
  if (items[next].matches('input:not([type="checkbox"], [type="radio"], [type="file"], [type="range"], [type="color"])')) {
    items[next].select();
  }
}

export function showModal(title, content, large = false) {
  hooks.clearCredentialForm();
  const root = document.getElementById('modal-root');
  if (!modalOpen() || !returnFocus) returnFocus = document.activeElement;
  const headingId = 'modal-title';
  const dialog = h('div', {
    class: large ? 'modal modal-large' : 'modal',
    role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': headingId, tabindex: '-1',
    onkeydown: (event) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        closeModal();
      } else if (event.key === 'Tab') {
        trapTab(event, dialog);
      }
    },
  },
  h('h2', { class: 'modal-title', id: headingId }, title),
  h('div', { class: 'modal-body' }, content),
  // Last in order so that the first control of the content gets the focus.
  h('button', { type: 'button', class: 'modal-close', 'aria-label': 'Close dialog', onclick: () => closeModal() }, '×'));
  const backdrop = h('div', {
    class: 'modal-backdrop',
    onclick: (event) => { if (event.target === backdrop) closeModal(); },
  }, dialog);
  root.replaceChildren(backdrop);
  document.body.classList.add('modal-open');
  (dialog.querySelector('input, select, textarea, button') ?? dialog).focus();
  return dialog;
}

// Empties the dialog root without the re-render and focus return; used when
// a whole screen is being replaced anyway.
export function dropModal() {
  hooks.clearCredentialForm();
  document.getElementById('modal-root')?.replaceChildren();
  document.body.classList.remove('modal-open');
  returnFocus = null;
}

export function closeModal() {
  if (state.mutation) return;
  const focus = returnFocus;
  dropModal();
  if (state.pendingShift || pendingPayments.size) renderPreservingFocus();
  const target = focus?.isConnected ? focus : (focus?.id && document.getElementById(focus.id));
  target?.focus?.();
}
