// The order draft that the counter and a guest's table link both edit: the
// current draft, its lock while an order is in flight, the target it goes to
// and adding or removing units.
import { lineIdentity, setQuantity, MAX_LINE_QUANTITY } from '../../rules/core.js';
import { canSell, unavailableToast } from '../../rules/counter.js';
import { hasOptions, addOptionLine } from '../../rules/options.js';
import { state, freshDraft } from '../ground/state.js';
import { toast } from '../services/feedback.js';
import { renderPreservingFocus } from '../ground/render.js';
import { showOptionPicker } from '../services/option-picker.js';

const MAX_LINE = 'Maximum 20 of each item per order';

// Counter service points plug in here (the "Counter & takeaway" targets):
// list() gives the active points, serviceChoice(draft, locked) the
// eat-here/takeaway control, tokenLabel(order) the toast's token text.
export const counterPoints = {
  list: () => [],
  serviceChoice: null,
  tokenLabel: () => '',
};

function draftKey() {
  return `${state.outlet}:${state.selectedTable}`;
}

/** The current draft: the guest's on a table link, else the selected outlet and table's, made on first use. */
export function draft() {
  if (state.publicToken) return state.guestDraft;
  const key = draftKey();
  let current = state.carts.get(key);
  if (!current) {
    current = freshDraft();
    state.carts.set(key, current);
  }
  return current;
}

/** No change to the draft while an order is being sent or its request awaits a certain answer. */
export function cartLocked() {
  return state.sending || Boolean(draft().pending);
}

/** The selected table, else the selected active counter point, as { id, label, point, record }. */
export function selectedTarget() {
  const id = state.selectedTable;
  if (!id) return null;
  const table = state.tables.find((t) => t.id === id);
  if (table) return { id, label: table.label, point: false, record: table };
  const point = counterPoints.list().find((p) => p.id === id);
  return point ? { id, label: point.label, point: true, record: point } : null;
}

function replaceItems(items) {
  draft().items = items;
}

/** Adds one unit of a dish (through the option picker for a dish with options). */
export function addItem(item) {
  if (!state.publicToken && !selectedTarget()) {
    toast('Choose a table before adding items');
    return;
  }
  if (!canSell(item)) {
    toast(unavailableToast(item));
    return;
  }
  if (cartLocked()) {
    toast('Resolve the pending order before changing this draft');
    return;
  }
  if (hasOptions(item)) {
    const target = draft();
    showOptionPicker(item, (snapshots) => {
      // The picker may outlive a table switch; the line goes to the draft it was opened for.
      if (target.pending || state.sending) {
        toast('Resolve the pending order before changing this draft');
        return;
      }
      try {
        target.items = addOptionLine(target.items, item, snapshots);
      } catch (error) {
        toast(error.message);
        return;
      }
      renderPreservingFocus();
    });
    return;
  }
  const line = draft().items.find((l) => lineIdentity(l) === item.id);
  const quantity = line?.quantity ?? 0;
  if (quantity >= MAX_LINE_QUANTITY) {
    toast(MAX_LINE);
    return;
  }
  replaceItems(setQuantity(draft().items, item.id, quantity + 1));
  renderPreservingFocus();
}

/** One more or one fewer of a line; 0 removes it. */
export function changeQuantity(identity, delta) {
  if (cartLocked()) return;
  const line = draft().items.find((l) => lineIdentity(l) === identity);
  if (!line) return;
  const quantity = line.quantity + delta;
  if (quantity > MAX_LINE_QUANTITY) {
    toast(MAX_LINE);
    return;
  }
  replaceItems(setQuantity(draft().items, identity, Math.max(0, quantity)));
  renderPreservingFocus();
}
