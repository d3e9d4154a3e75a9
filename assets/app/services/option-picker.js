// The option picker: a dialog that lets the cashier or guest choose a dish's
// options under its groups' rules before the dish goes into the draft.
import { toggleChoice, selectionError, chosenOptions, unitPrice, ruleLabel, defaultSelection } from '../../rules/options.js';
import { h, currency } from '../ground/dom.js';
import { showModal, closeModal } from './feedback.js';

const amount = (value) => (Number.isSafeInteger(value) ? currency(value) : '—');

/** Opens the picker for a dish; `onChosen` receives the chosen option snapshots. */
export function showOptionPicker(item, onChosen) {
  let selection = defaultSelection(item);
  let error = '';
  let body = null;

  function content() {
    const picked = new Set(selection);
    const price = unitPrice(item, chosenOptions(item, selection));
    return h('form', {
      class: 'option-picker',
      onsubmit: (event) => {
        event.preventDefault();
        error = selectionError(item, selection);
        if (error) {
          paint('option-add');
          return;
        }
        const snapshots = chosenOptions(item, selection);
        closeModal();
        onChosen(snapshots);
      },
    },
    h('p', { class: 'option-base' }, `${amount(item.price_minor)} base price`),
    item.option_groups.map((group, g) => h('fieldset', { class: 'option-group' },
      h('legend', {}, h('span', { class: 'option-group-name' }, group.name), h('span', { class: 'option-rule' }, ruleLabel(group))),
      h('div', { class: 'option-choices' }, (Array.isArray(group.choices) ? group.choices : []).map((choice, c) => {
        const id = `option-${g}-${c}`;
        const on = picked.has(choice.id);
        const delta = choice.price_delta_minor;
        return h('button', {
          type: 'button', id, class: `option-choice${on ? ' selected' : ''}`, 'aria-pressed': on ? 'true' : 'false',
          onclick: () => {
            selection = toggleChoice(selection, group, choice.id);
            error = '';
            paint(id);
          },
        },
        h('span', { class: 'option-check', 'aria-hidden': 'true' }, on ? '✓' : ''),
        h('span', { class: 'option-name' }, choice.name),
        h('span', { class: 'option-price' }, Number.isSafeInteger(delta) && delta !== 0 ? `+${amount(delta)}` : 'Included'));
      })))),
    h('p', { class: 'form-error', role: 'alert', id: 'option-error' }, error),
    h('div', { class: 'dialog-actions' },
      h('button', { type: 'submit', id: 'option-add', class: 'button primary' }, `Add · ${amount(price)}`)));
  }

  // Only the dialog repaints; the page behind it stays as it is.
  function paint(focusId) {
    body.replaceChildren(content());
    document.getElementById(focusId)?.focus({ preventScroll: true });
  }

  const dialog = showModal(item.name, content());
  body = dialog.querySelector('.modal-body');
}
