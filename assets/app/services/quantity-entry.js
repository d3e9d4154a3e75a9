// An amount field with its unit and, beside it, what the amount comes to,
// shared by every dialog that takes a stock quantity.
import { besideText } from '../../rules/quantities.js';
import { h } from '../ground/dom.js';

// An amount typed in one of `units` ({ unit, label }), with what it comes to
// beside it; `convert(text, unit)` gives `{ baseMicros }` or throws.
export function quantityEntry(id, units, selected, baseUnit, convert, value = '') {
  const quantity = h('input', { id: `${id}-quantity`, autocomplete: 'off', inputmode: 'decimal', value });
  const unit = h('select', { id: `${id}-unit`, 'aria-label': 'Unit' });
  const beside = h('span', { class: 'panel-note', id: `${id}-base`, 'aria-live': 'polite' });
  const show = () => {
    try {
      beside.textContent = besideText(convert(quantity.value, unit.value).baseMicros, unit.value, baseUnit());
    } catch {
      beside.textContent = '';
    }
  };
  const setUnits = (list, chosen) => {
    unit.replaceChildren(...list.map((entry) => h('option', { value: entry.unit, selected: entry.unit === chosen }, entry.label)));
    show();
  };
  quantity.addEventListener('input', show);
  unit.addEventListener('change', show);
  setUnits(units, selected);
  return { quantity, unit, setUnits, element: h('div', { class: 'inventory-entry' }, quantity, unit, beside) };
}
