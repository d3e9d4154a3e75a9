// The "Inventory & supplies" screen: one outlet's ingredient stock, the
// shared purchase list and the dish recipes that drive what the counter can
// sell. The edge owns every quantity; the screen reads the lists again after
// each change and never patches them from a write's answer.
import { apiClient } from '../../../web/api.js';
import { readable } from '../../../rules/core.js';
import {
  formatUnitQuantity, receivedPercent, inventorySummary, sortedRequests, atReorderLevel,
} from '../../../rules/inventory.js';
import { formatQuantity, plainUnit, purchaseUnitText, requestAmounts } from '../../../rules/quantities.js';
import { state, registerAreaState } from '../../ground/state.js';
import { endRead } from '../../services/requests.js';
import { h, button, empty, pageHeading } from '../../ground/dom.js';
import { renderPreservingFocus } from '../../ground/render.js';
import { registerView, provide } from '../../ground/registry.js';
import {
  loadInventory, runInventoryMutation, retryInventoryMutation, inventoryLocked, inventoryManager, encode,
} from './inventory-runner.js';
import {
  showIngredientForm, showAdjustmentForm, showPurchaseRequestForm, showReceiptForm, showRecipeForm, showTransferForm,
} from './inventory-dialogs.js';
import { showMovementHistory } from './inventory-history.js';

registerAreaState('inventory', () => ({
  ingredients: [], requests: [], recipes: new Map(), tab: 'requests', loaded: false, loading: false, error: '',
  version: 0, pending: null,
}), { scope: () => endRead('inventory', 'inventory'), outlet: true });

const TABS = Object.freeze([['requests', 'Supply requests'], ['stock', 'Ingredients'], ['recipes', 'Recipes']]);
const REQUEST_TAGS = Object.freeze({ received: 'green', archived: 'red' });

// Transfers need another outlet in the session and, in replicated mode, an
// authority that offers several outlets.
const transfersOffered = () => (state.session?.outlets?.length ?? 0) > 1 &&
  (!apiClient.isHA() || apiClient.supports('multi_outlet'));
const ingredientById = (id) => state.inventory.ingredients.find((ingredient) => ingredient.id === id);
const hasActiveIngredient = () => state.inventory.ingredients.some((ingredient) => ingredient.active);
const canRequest = () => !inventoryLocked() && hasActiveIngredient();

// What has to happen before supplies can be requested or a recipe built,
// shown beside the disabled buttons rather than only in a tooltip.
function ingredientFirst() {
  if (!state.inventory.loaded || hasActiveIngredient()) return '';
  const archived = state.inventory.ingredients.length > 0;
  if (inventoryManager()) return archived ? 'Restore or add an ingredient first.' : 'Add an ingredient first.';
  return archived ? 'A manager needs to restore or add an ingredient first.' : 'A manager needs to add an ingredient first.';
}

function addIngredientFirst() {
  if (!inventoryManager()) return null;
  return button('Add ingredient', () => {
    chooseTab('stock');
    showIngredientForm();
  }, 'button primary', { id: 'inventory-first-ingredient', disabled: inventoryLocked() });
}

function small(label, action, name) {
  return button(label, action, `button small ${name}`, { disabled: inventoryLocked() });
}

function change(path, method, body, description) {
  if (inventoryLocked()) return;
  runInventoryMutation(path, method, body, { description });
}

function requestCard(request) {
  const ingredient = ingredientById(request.ingredient_id);
  const amounts = requestAmounts(request, ingredient);
  const manager = inventoryManager() && request.status !== 'archived';
  const path = `/supplies/purchase-requests/${encode(request.id)}`;
  const by = request.requested_by ? ` by ${request.requested_by}` : '';
  return h('li', { class: 'inventory-card', 'data-request-id': request.id },
    h('div', { class: 'inventory-card-head' },
      h('strong', {}, request.ingredient_name),
      h('span', { class: `tag inventory-tag-${REQUEST_TAGS[request.status] ?? 'amber'}` }, readable(request.status))),
    h('p', {}, `${amounts.requested} requested${by}`),
    h('div', { class: 'inventory-bar', role: 'presentation' },
      h('span', { style: `width: ${receivedPercent(request)}%` })),
    h('p', { class: 'panel-note inventory-received' },
      `${amounts.received} received of ${amounts.requested}`),
    request.notes ? h('p', { class: 'inventory-notes' }, request.notes) : null,
    manager ? h('div', { class: 'inventory-actions' },
      request.status === 'requested'
        ? small('Mark purchased', () => change(path, 'PATCH', { status: 'purchased', version: request.version }, 'Marked purchased'), 'request-purchase')
        : null,
      request.status === 'purchased' || request.status === 'partially_received'
        ? small('Receive stock', () => showReceiptForm(request), 'request-receive') : null,
      request.status === 'requested' || request.status === 'purchased'
        ? small('Edit', () => showPurchaseRequestForm(request), 'request-edit') : null,
      small('Archive', () => change(path, 'PATCH', { status: 'archived', version: request.version }, 'Request archived'), 'request-archive'))
      : null);
}

function requestsTab() {
  const requests = sortedRequests(state.inventory.requests);
  return h('section', { class: 'inventory-tab' },
    h('header', { class: 'panel-head' },
      h('div', { class: 'panel-head-text' },
        h('h3', {}, 'Shared purchase list'),
        h('p', { class: 'panel-note' }, 'Every staff member can add a request. Purchased and received are separate states.')),
      button('Add request', () => showPurchaseRequestForm(), 'button', {
        id: 'inventory-add-request', disabled: !canRequest(), 'aria-describedby': ingredientFirst() ? 'inventory-request-why' : undefined,
      })),
    requests.length
      ? h('ul', { class: 'inventory-list' }, requests.map(requestCard))
      : hasActiveIngredient()
        ? empty('No supply requests yet', 'Add an ingredient request without changing stock. A manager records stock only when it is received.')
        : empty('No supply requests yet', `${ingredientFirst()} Each request names the ingredient it is for.`, addIngredientFirst()));
}

function ingredientCard(ingredient) {
  const unit = ingredient.base_unit;
  const units = ingredient.conversions.filter((conversion) => !plainUnit(conversion.unit, unit))
    .map((conversion) => purchaseUnitText(conversion, unit));
  const [tagText, tagClass] = !ingredient.active ? ['Archived', 'red']
    : atReorderLevel(ingredient) ? ['Low stock', 'amber'] : ['In stock', 'green'];
  const path = `/inventory/ingredients/${encode(ingredient.id)}`;
  const quantity = (label, micros) => h('div', { class: 'inventory-quantity' },
    h('span', {}, label), h('strong', {}, formatQuantity(micros, unit)));
  return h('li', { class: 'inventory-card', 'data-ingredient-id': ingredient.id },
    h('div', { class: 'inventory-card-head' },
      h('strong', {}, ingredient.name),
      h('span', { class: `tag inventory-tag-${tagClass}` }, tagText)),
    h('p', { class: 'panel-note' }, `Base unit: ${unit}${units.length ? ` · Purchase as ${units.join(', ')}` : ''}`),
    h('div', { class: 'inventory-quantities' },
      quantity('Usable', ingredient.available_micros),
      quantity('On hand', ingredient.on_hand_micros),
      quantity('Reserved', ingredient.reserved_micros),
      quantity('Reorder at', ingredient.reorder_threshold_micros)),
    inventoryManager() ? h('div', { class: 'inventory-actions' },
      ingredient.active ? small('Record stock', () => showAdjustmentForm(ingredient), 'ingredient-record') : null,
      ingredient.active && transfersOffered() ? small('Transfer', () => showTransferForm(ingredient), 'ingredient-transfer') : null,
      small('History', () => showMovementHistory(ingredient), 'ingredient-history'),
      small('Edit', () => showIngredientForm(ingredient), 'ingredient-edit'),
      ingredient.active
        ? small('Archive', () => change(path, 'PATCH', { active: false, version: ingredient.version }, 'Ingredient archived'), 'ingredient-archive')
        : small('Restore', () => change(path, 'PATCH', { active: true, version: ingredient.version }, 'Ingredient restored'), 'ingredient-restore'))
      : null);
}

function stockTab() {
  const { ingredients } = state.inventory;
  return h('section', { class: 'inventory-tab' },
    h('header', { class: 'panel-head' },
      h('div', { class: 'panel-head-text' },
        h('h3', {}, 'Ingredient stock'),
        h('p', { class: 'panel-note' }, 'On-hand, reserved and usable quantities use each ingredient’s fixed base unit.')),
      inventoryManager()
        ? button('Add ingredient', () => showIngredientForm(), 'button', { id: 'inventory-add-ingredient', disabled: inventoryLocked() })
        : null),
    ingredients.length
      ? h('ul', { class: 'inventory-list' }, ingredients.map(ingredientCard))
      : empty('No ingredients yet', inventoryManager()
        ? 'Create an ingredient before adding recipes or supply requests.'
        : 'A manager has not configured ingredients for this outlet.'));
}

function recipeCard(item) {
  const recipe = state.inventory.recipes.get(item.id) ?? null;
  const lines = Array.isArray(recipe?.lines) ? recipe.lines : [];
  const version = Number.isSafeInteger(recipe?.version) ? recipe.version : '?';
  const summary = recipe
    ? `Active recipe v${version} · ${lines.length} ${lines.length === 1 ? 'ingredient' : 'ingredients'}`
    : 'No recipe · availability remains manually controlled';
  return h('li', { class: 'inventory-card', 'data-dish-id': item.id },
    h('div', { class: 'inventory-card-head' },
      h('strong', {}, item.name),
      inventoryManager()
        ? button(recipe ? 'New version' : 'Add recipe', () => showRecipeForm(item), 'button small recipe-edit', {
          disabled: inventoryLocked() || !hasActiveIngredient(),
        })
        : null),
    h('p', { class: 'panel-note' }, summary),
    lines.length ? h('ul', { class: 'recipe-lines' }, lines.map((line) => {
      const ingredient = ingredientById(line.ingredient_id);
      const name = ingredient?.name || line.ingredient_name || 'Unknown ingredient';
      const amount = Number.isSafeInteger(line.quantity_base_micros) && line.quantity_base_micros >= 0
        ? (ingredient ? formatQuantity(line.quantity_base_micros, ingredient.base_unit) : formatUnitQuantity(line.quantity_base_micros)) : '?';
      return h('li', {}, h('span', {}, name), h('strong', {}, amount));
    })) : null);
}

function recipesTab() {
  return h('section', { class: 'inventory-tab' },
    h('header', { class: 'panel-head' },
      h('div', { class: 'panel-head-text' },
        h('h3', {}, 'Dish recipes'),
        h('p', { class: 'panel-note' }, 'Only configured recipes affect ingredient availability. Saving creates a new version for future orders.'))),
    ingredientFirst() && state.menu.length
      ? h('div', { class: 'inventory-first', id: 'inventory-recipes-why' },
        h('p', {}, `${ingredientFirst()} A recipe is made of the ingredients it uses.`), addIngredientFirst())
      : null,
    state.menu.length
      ? h('ul', { class: 'inventory-list' }, state.menu.map(recipeCard))
      : empty('Menu is unavailable', 'Recipe management needs menu item IDs from the selected outlet. Supply requests and ingredient stock remain available.'));
}

function summaryStrip() {
  const counts = inventorySummary(state.inventory.ingredients, state.inventory.requests);
  const figure = (label, value, hint, warn = false) => h('div', { class: `figure${warn ? ' figure-late' : ''}` },
    h('strong', {}, String(value)), h('span', {}, label), h('span', { class: 'figure-hint' }, hint));
  return h('div', { class: 'figures inventory-summary' },
    figure('Ingredients', counts.ingredients, 'Active in this outlet'),
    figure('At reorder level', counts.reorder, 'Based on configured thresholds', counts.reorder > 0),
    figure('Open requests', counts.open, 'Requested, purchased or partial'));
}

function chooseTab(tab) {
  state.inventory.tab = tab;
  renderPreservingFocus();
}

function renderInventory() {
  const inv = state.inventory;
  const heading = pageHeading('STOCK WITH A CLEAR PAPER TRAIL', 'Inventory & supplies.',
    'Every quantity belongs to this outlet. Recipe availability comes from the server; staff requests do not change stock until a manager records receipt.',
    h('div', { class: 'inventory-request-action' },
      ingredientFirst() ? h('p', { class: 'panel-note', id: 'inventory-request-why' }, ingredientFirst()) : null,
      button('Request supplies', () => showPurchaseRequestForm(), 'button primary', {
        id: 'inventory-request', disabled: !canRequest(), 'aria-describedby': ingredientFirst() ? 'inventory-request-why' : undefined,
      })));
  const pending = inv.pending ? h('div', { class: 'banner banner-warning', role: 'status', id: 'inventory-pending' },
    h('p', {}, `${inv.pending.description || 'An inventory action'} is awaiting confirmation.`),
    button('Retry same action', () => retryInventoryMutation(), 'button', { id: 'inventory-retry', disabled: state.mutation })) : null;
  const error = inv.error ? h('div', { class: 'banner banner-alert', role: 'alert', id: 'inventory-error' },
    h('p', {}, inv.error),
    button('Refresh inventory', () => loadInventory(true), 'button', { disabled: inv.loading || state.mutation })) : null;
  if (!inv.loaded) {
    return h('section', { class: 'view view-inventory' }, heading, pending, error,
      error ? null : h('div', { class: 'loading-panel', role: 'status' }, h('span', { class: 'spinner', 'aria-hidden': 'true' }), 'Loading inventory…'));
  }
  const tabs = h('div', { class: 'tabs inventory-tabs' },
    h('div', { class: 'tabs', role: 'tablist', 'aria-label': 'Supplies' },
      TABS.map(([tab, label]) => h('button', {
        type: 'button', role: 'tab', class: `tab${inv.tab === tab ? ' active' : ''}`, id: `inventory-tab-${tab}`,
        'aria-selected': inv.tab === tab ? 'true' : 'false', onclick: () => chooseTab(tab),
      }, label))),
    inv.loading ? h('span', { class: 'panel-note', role: 'status' }, 'Refreshing…') : null);
  const body = inv.tab === 'stock' ? stockTab() : inv.tab === 'recipes' ? recipesTab() : requestsTab();
  return h('section', { class: 'view view-inventory' }, heading, pending, error, summaryStrip(), tabs, body);
}

registerView('inventory', { render: renderInventory, read: loadInventory, load: () => loadInventory(false) });
// Other screens add to the purchase list through the same locked, retryable runner.
provide('inventory-change', runInventoryMutation);
provide('inventory-retry', retryInventoryMutation);
