// A dialog whose form stays open while its write runs. The submit shows that
// it is saving and takes no second press; a refusal appears in the dialog's
// own alert line with the focus on it, and what was typed stays; only a
// finished write closes the dialog.
import { h, button } from '../ground/dom.js';
import { showModal, closeModal } from './feedback.js';

/**
 * `submit()` checks what was typed and sends it. It resolves to
 * `{ error }` for a refusal to show, or to anything else once the write
 * is done; a thrown error's message is shown the same way.
 */
export function showFormDialog(title, { id, controls, submitLabel, busyLabel = 'Saving…', wide = false, className = '', submit }) {
  const error = h('p', { class: 'form-error', role: 'alert', tabindex: '-1', id: id ? `${id}-error` : undefined });
  const save = h('button', { type: 'submit', class: 'button primary', id: id ? `${id}-submit` : undefined }, submitLabel);
  const cancel = button('Cancel', () => closeModal());
  let running = false;
  const form = h('form', { class: `dialog-form ${className}`.trim(), id, novalidate: true }, controls, error,
    h('div', { class: 'dialog-actions' }, cancel, save));
  const busy = (on) => {
    running = on;
    save.disabled = on;
    cancel.disabled = on;
    save.textContent = on ? busyLabel : submitLabel;
    form.setAttribute('aria-busy', on ? 'true' : 'false');
  };
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (running) return;
    error.textContent = '';
    busy(true);
    let outcome;
    try {
      outcome = await submit();
    } catch (failure) {
      outcome = { error: failure?.message ?? String(failure) };
    }
    if (!form.isConnected) return;
    busy(false);
    if (outcome?.error) {
      error.textContent = outcome.error;
      error.focus();
    } else {
      closeModal();
    }
  });
  return showModal(title, form, wide);
}
