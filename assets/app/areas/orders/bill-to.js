// Naming the business (or a large unregistered customer) a tax invoice is
// made out to, from the order detail before settlement.
import { canBillTo, billToBody } from '../../../rules/tax-documents.js';
import { state } from '../../ground/state.js';
import { h, button, field } from '../../ground/dom.js';
import { showModal, closeModal } from '../../services/feedback.js';
import { runCorrection } from './corrections.js';

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

export function showBillTo(order) {
  const current = isObject(order.billing?.bill_to) ? order.billing.bill_to : {};
  const name = h('input', { id: 'bill-to-name', maxlength: 120, autocomplete: 'organization', value: current.name ?? '' });
  const gstin = h('input', {
    id: 'bill-to-gstin', maxlength: 15, class: 'upper', autocapitalize: 'characters', spellcheck: 'false',
    placeholder: '29AAACR5055K1Z3', value: current.gstin ?? '',
  });
  const address = h('textarea', { id: 'bill-to-address', rows: 2, maxlength: 240 }, current.address ?? '');
  const error = h('p', { class: 'form-error', role: 'alert', id: 'bill-to-error' });
  const submit = h('button', { type: 'submit', class: 'button primary', id: 'bill-to-save' }, 'Save customer');
  const send = (event) => {
    event.preventDefault();
    runCorrection({
      path: `/orders/${encodeURIComponent(order.id)}/bill-to`,
      build: () => billToBody({ name: name.value, gstin: gstin.value, address: address.value }, order),
      submit, error,
      success: (updated) => (updated.billing?.bill_to ? `Invoice made out to ${updated.billing.bill_to.name}` : 'Customer removed from the invoice'),
    });
  };
  showModal(`Bill to a business · ${order.number}`, h('form', { class: 'dialog-form', novalidate: true, onsubmit: send },
    h('p', { class: 'panel-note' },
      'The tax invoice prints the customer’s legal name, GSTIN and address. Without a GSTIN a customer is named on bills of ₹50,000 or more only. Clear all three to remove the customer.'),
    field('Legal name', name),
    field('GSTIN', gstin, 'Leave empty for an unregistered customer.'),
    field('Address', address),
    error,
    h('div', { class: 'dialog-actions' }, button('Cancel', () => closeModal(), 'button ghost'), submit)));
}

/** The detail's "Bill to" action, when the role may use it on this order. */
export function billToButton(order) {
  const role = state.session?.user?.role ?? '';
  if (state.mode === 'captain' || !canBillTo(order, role)) return null;
  return button('Bill to business', () => showBillTo(order), 'button', { id: 'detail-bill-to' });
}
