// The GST rate and HSN/SAC of one dish inside the dish dialog. They live in
// the outlet's invoicing record and are saved through its item tax write,
// so the dialog shows them only when the outlet bills GST.
import { percentLabel } from '../../../rules/invoicing.js';
import { h, field } from '../../ground/dom.js';
import { api } from '../../services/requests.js';

const HSN_MAX = 8;

/** The dish's tax entry and the rates it may take, or null when the outlet bills no GST. */
export async function loadDishTax(item) {
  const answer = await api('/invoicing/settings');
  if (answer?.settings?.tax_mode !== 'gst') return null;
  const rates = (Array.isArray(answer.tax_rates) ? answer.tax_rates : []).filter((rate) => rate.active === true);
  const entry = item && Array.isArray(answer.items)
    ? answer.items.find((candidate) => candidate.menu_item_id === item.id) : null;
  const own = rates.some((rate) => rate.id === entry?.tax_rate_id) ? entry.tax_rate_id : '';
  return { rates, taxRateId: own, hsnSac: typeof entry?.hsn_sac === 'string' ? entry.hsn_sac : '' };
}

/** The two fields, filled from `loadDishTax`'s answer. */
export function dishTaxFields(tax) {
  const rateText = (rate) => `${rate.name} · ${Number.isSafeInteger(rate.rate_bp) ? percentLabel(rate.rate_bp) : ''}`;
  return h('div', { class: 'form-grid' },
    field('GST rate', h('select', { id: 'menu-tax-rate', name: 'tax_rate_id' },
      h('option', { value: '', selected: tax.taxRateId === '' }, 'Outlet default'),
      tax.rates.map((rate) => h('option', { value: rate.id, selected: rate.id === tax.taxRateId }, rateText(rate))))),
    field('HSN/SAC', h('input', {
      id: 'menu-hsn', name: 'hsn_sac', inputmode: 'numeric', autocomplete: 'off', maxlength: String(HSN_MAX),
      placeholder: '9963', value: tax.hsnSac,
    })));
}

/** The item tax body from the form, or null when the dialog shows no tax fields. Throws the message to show. */
export function dishTaxBody(values, tax) {
  if (!tax) return null;
  const hsnSac = String(values.get('hsn_sac') ?? '').trim();
  if ([...hsnSac].length > HSN_MAX) throw new Error(`HSN/SAC must be ${HSN_MAX} characters or fewer.`);
  const taxRateId = String(values.get('tax_rate_id') ?? '');
  if (taxRateId !== '' && !tax.rates.some((rate) => rate.id === taxRateId)) throw new Error('Choose a GST rate.');
  return { tax_rate_id: taxRateId, hsn_sac: hsnSac };
}

export function saveDishTax(id, body) {
  return api(`/invoicing/items/${encodeURIComponent(id)}`, { method: 'PATCH', body });
}
