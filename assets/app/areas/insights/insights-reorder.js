// Reorder suggestions into the shared purchase list, one request per line
// and one after another, through the inventory runner: a line whose answer
// was lost stays pending with its key, and the retry resends exactly that
// request before going on, so no line is added twice.
import { orderListText, reorderRequestBody } from '../../../rules/insights.js';
import { state, currentOutlet } from '../../ground/state.js';
import { h } from '../../ground/dom.js';
import { showModal, toast } from '../../services/feedback.js';
import { renderPreservingFocus } from '../../ground/render.js';
import { ask } from '../../ground/registry.js';

async function sendLines(lines, added, retryFirst) {
  const ins = state.insights;
  ins.busy = true;
  ins.error = '';
  renderPreservingFocus();
  let count = added;
  let failure = '';
  try {
    for (let i = 0; i < lines.length; i += 1) {
      if (retryFirst && i === 0) {
        await ask('inventory-retry');
      } else {
        // The runner refuses silently while another change holds the lock.
        if (state.mutation || state.inventory.pending) {
          failure = `${count} added, then: another change is still running. Try again when it has finished.`;
          break;
        }
        let body;
        try {
          body = reorderRequestBody(lines[i]);
        } catch (error) {
          failure = `${count} added, then: ${error.message}`;
          break;
        }
        await ask('inventory-change', '/supplies/purchase-requests', 'POST', body, { description: 'Supply request added' });
      }
      if (state.insights !== ins) return;
      if (state.inventory.pending) {
        ins.reorderLeft = { lines: lines.slice(i), added: count };
        failure = `${count} added; the next one may also have been added. Check Supplies before retrying.`;
        break;
      }
      if (state.inventory.error) {
        failure = `${count} added, then: ${state.inventory.error}`;
        break;
      }
      count += 1;
    }
    if (!state.inventory.pending) ins.reorderLeft = null;
    if (!failure) toast(`${count} ${count === 1 ? 'item' : 'items'} added to the supply list`);
  } finally {
    ins.busy = false;
    if (failure) ins.error = failure;
    renderPreservingFocus();
  }
}

export function addReorderRequests(lines) {
  const ins = state.insights;
  if (ins.busy || state.mutation || state.inventory.pending || ins.reorderLeft || !lines?.length) return undefined;
  return sendLines(lines, 0, false);
}

export function retryReorderRequests() {
  const ins = state.insights;
  const left = ins.reorderLeft;
  if (!left || ins.busy || state.mutation) return undefined;
  return sendLines(left.lines, left.added, true);
}

export async function copyOrderList() {
  const outlet = currentOutlet()?.name ?? '';
  const text = orderListText(state.insights.reorder?.lines, { outlet, date: state.date });
  if (!text) return;
  try {
    await navigator.clipboard.writeText(text);
    toast('Order list copied. Paste it into WhatsApp or email.');
  } catch {
    showModal('Order list', h('textarea', { class: 'order-list-text', id: 'order-list-text', readonly: true, rows: 14 }, text));
  }
}
