// Inventory reads and writes: one read generation at a time, and one locked
// change kept with its exact descriptor until its outcome is known. A change
// whose answer was lost is retried with the same key, so the edge applies a
// receipt or stock movement once however often it is sent.
import { newKey } from '../../../rules/core.js';
import { menuItemRecord } from '../../../rules/records.js';
import {
  canManageInventory, ingredientModel, purchaseRequestModel, recipeResult, inventoryMutationRequest,
  UNCERTAIN_MESSAGE,
} from '../../../rules/inventory.js';
import { state, scopeGuard, guestOpen, renewController, abortController, controllers } from '../../ground/state.js';
import { currentCapabilities } from '../../ground/access.js';
import { api } from '../../services/requests.js';
import { toast, closeModal } from '../../services/feedback.js';
import { renderPreservingFocus } from '../../ground/render.js';

export const inventorySupported = () => Boolean(currentCapabilities().inventory);
export const inventoryManager = () => canManageInventory(state.session?.user?.role);

/** True while no inventory change may start. */
export function inventoryLocked() {
  return state.mutation || Boolean(state.inventory.pending);
}

export function invalidateInventory() {
  state.inventory.version += 1;
  abortController('inventory');
  state.inventory.loading = false;
}

const encode = encodeURIComponent;

function listOf(answer, ...names) {
  for (const name of names) if (Array.isArray(answer?.[name])) return answer[name];
  return null;
}

async function readRecipes(menu, options) {
  const recipes = new Map(menu.map((item) => [item.id, null]));
  try {
    const answer = await api('/inventory/recipes', options);
    const list = listOf(answer, 'recipes');
    if (!list) throw new Error('Recipe list response was incomplete.');
    for (const recipe of list) if (recipes.has(recipe?.menu_item_id)) recipes.set(recipe.menu_item_id, recipe);
    return recipes;
  } catch (error) {
    if (error?.status !== 404 && error?.status !== 403) throw error;
  }
  // An edge without the list, or one that limits it by role: one read a dish.
  await Promise.all(menu.map(async (item) => {
    try {
      recipes.set(item.id, recipeResult(await api(`/inventory/recipes/${encode(item.id)}`, options)));
    } catch (error) {
      if (error?.status !== 404) throw error;
    }
  }));
  return recipes;
}

export async function loadInventory(manual = false) {
  if (!state.session || guestOpen() || state.mutation || !inventorySupported()) return;
  invalidateInventory();
  const inv = state.inventory;
  const version = inv.version;
  const snapshot = scopeGuard.capture(state.session.token, state.outlet);
  const controller = renewController('inventory');
  const current = () => state.inventory === inv && inv.version === version
    && scopeGuard.current(snapshot, state.session?.token, state.outlet);
  inv.loading = true;
  inv.error = '';
  renderPreservingFocus();
  const options = { signal: controller.signal };
  try {
    const [ingredients, requests] = await Promise.all([
      api('/inventory/ingredients', options), api('/supplies/purchase-requests', options),
    ]);
    if (!current()) return;
    const ingredientList = listOf(ingredients, 'ingredients');
    const requestList = listOf(requests, 'purchase_requests', 'requests');
    if (!ingredientList || !requestList) throw new Error('Inventory response was incomplete.');
    inv.ingredients = ingredientList.map(ingredientModel);
    inv.requests = requestList.map(purchaseRequestModel);
    if (state.menu.length === 0) {
      try {
        const menu = await api('/menu', options);
        if (!current()) return;
        state.menu = (Array.isArray(menu?.items) ? menu.items : []).map(menuItemRecord);
      } catch (error) {
        if (error?.status !== 403) throw error;
      }
    }
    const recipes = await readRecipes(state.menu, options);
    if (!current()) return;
    inv.recipes = recipes;
    inv.loaded = true;
    if (manual) toast('Inventory is up to date');
  } catch (error) {
    if (current() && !controller.signal.aborted) inv.error = error?.message ?? String(error);
  } finally {
    if (state.inventory === inv && inv.version === version) {
      if (controllers.inventory === controller) controllers.inventory = null;
      inv.loading = false;
      renderPreservingFocus();
    }
  }
}

// A change's own answer replaces its card at once, so a dialog opened
// before the re-read arrives starts from what was just saved.
function adoptAnswer(inv, answer) {
  const replace = (list, record) => {
    const at = list.findIndex((entry) => entry.id === record.id);
    if (at >= 0) list[at] = record;
  };
  if (answer?.ingredient?.id) replace(inv.ingredients, ingredientModel(answer.ingredient));
  if (answer?.purchase_request?.id) replace(inv.requests, purchaseRequestModel(answer.purchase_request));
}

/**
 * Sends one inventory change. A new change needs the screen unlocked; the
 * retry sends the pending descriptor unchanged. From a dialog (`dialog`), a
 * definite refusal comes back as `{ refused }` for the dialog to show, and
 * the dialog stays open; a lost answer closes it, as the screen's retry
 * resends exactly what was typed.
 */
export async function runInventoryMutation(path, method, body, { key, description = '', retry = false, dialog = false } = {}) {
  const inv = state.inventory;
  if (state.mutation || (inv.pending && !retry)) {
    return dialog ? { refused: 'Another change is still being saved. Try again in a moment.' } : {};
  }
  let descriptor = inv.pending;
  if (!retry) {
    try {
      descriptor = inventoryMutationRequest(path, method, body, key ?? newKey(), description);
    } catch (error) {
      if (dialog) return { refused: error.message };
      inv.error = error.message;
      renderPreservingFocus();
      return {};
    }
  }
  if (!descriptor) return {};
  inv.pending = descriptor;
  state.mutation = true;
  inv.error = '';
  renderPreservingFocus();
  let failure = '';
  let uncertain = false;
  try {
    const answer = await api(descriptor.path, { method: descriptor.method, key: descriptor.key, body: descriptor.body });
    if (inv.pending === descriptor) inv.pending = null;
    adoptAnswer(inv, answer);
  } catch (error) {
    uncertain = error?.uncertain === true || error?.code === 'scope_changed';
    if (!uncertain && inv.pending === descriptor) inv.pending = null;
    failure = uncertain ? UNCERTAIN_MESSAGE : (error?.message ?? String(error));
  } finally {
    state.mutation = false;
  }
  if (state.inventory !== inv) return {};
  const refused = Boolean(failure) && !uncertain && dialog;
  if (!failure) toast(descriptor.description || 'Inventory updated');
  if (!failure || (dialog && uncertain)) closeModal();
  await loadInventory(false);
  if (failure && !refused && state.inventory === inv) inv.error = failure;
  renderPreservingFocus();
  return refused ? { refused: failure } : { done: !failure };
}

export function retryInventoryMutation() {
  const pending = state.inventory.pending;
  if (!pending) return undefined;
  return runInventoryMutation(pending.path, pending.method, pending.body, { retry: true });
}

export { encode };
