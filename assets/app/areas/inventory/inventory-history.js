// An ingredient's movement history: the ledger read newest first, one page
// at a time, inside its own dialog so the stock list stays as it was.
import { readable } from '../../../rules/core.js';
import { movementQuantity } from '../../../rules/quantities.js';
import { state } from '../../ground/state.js';
import { h, button } from '../../ground/dom.js';
import { api } from '../../services/requests.js';
import { showModal } from '../../services/feedback.js';
import { encode } from './inventory-runner.js';

const PAGE = 25;

function whenText(iso) {
  const zone = state.session?.outlets?.find((outlet) => outlet.id === state.outlet)?.timezone;
  const when = new Date(iso);
  if (Number.isNaN(when.getTime())) return iso;
  const style = { dateStyle: 'medium', timeStyle: 'short' };
  try {
    return when.toLocaleString('en-IN', zone ? { ...style, timeZone: zone } : style);
  } catch {
    return when.toLocaleString('en-IN', style);
  }
}

function movementRow(movement, baseUnit) {
  return h('tr', { 'data-movement-id': movement.id },
    h('td', {}, whenText(movement.created_at)),
    h('td', {}, readable(movement.kind)),
    h('td', { class: 'numeric' }, movementQuantity(movement, baseUnit)),
    h('td', {}, movement.reason),
    h('td', {}, movement.by || '—'));
}

export function showMovementHistory(ingredient) {
  const rows = h('tbody', {});
  const status = h('p', { class: 'panel-note', role: 'status' }, 'Loading movements…');
  const error = h('p', { class: 'form-error', role: 'alert' });
  const older = button('Show older', () => load(), 'button small', { id: 'history-older', hidden: true });
  let before = null;
  const path = `/inventory/ingredients/${encode(ingredient.id)}/movements`;

  async function load() {
    older.disabled = true;
    error.textContent = '';
    try {
      const answer = await api(`${path}?limit=${PAGE}${before === null ? '' : `&before=${before}`}`);
      const movements = Array.isArray(answer?.movements) ? answer.movements : [];
      rows.append(...movements.map((movement) => movementRow(movement, ingredient.base_unit)));
      before = Number.isSafeInteger(answer?.next_before) ? answer.next_before : null;
      older.hidden = before === null;
      status.textContent = rows.children.length
        ? `${rows.children.length} movements shown${before === null ? ', back to the first' : ''}.`
        : 'No movements yet. Record opening stock to start this ingredient’s ledger.';
    } catch (failure) {
      error.textContent = failure.message || 'The movement history could not be loaded.';
    } finally {
      older.disabled = false;
    }
  }

  showModal(`${ingredient.name}: movement history`, h('div', { class: 'inventory-history', id: 'movement-history' },
    h('div', { class: 'table-scroll' }, h('table', { class: 'history-table' },
      h('thead', {}, h('tr', {},
        ['Date', 'Kind', 'Quantity', 'Reason', 'Who'].map((label) => h('th', { scope: 'col' }, label)))),
      rows)),
    status, error, older), true);
  load();
}
