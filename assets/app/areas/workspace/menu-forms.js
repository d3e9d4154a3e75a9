// The table and menu item dialogs, and the dish photo editor with the
// in-page shrinking that every photo goes through before upload.
import { parseMoney } from '../../../rules/core.js';
import { apiClient } from '../../../web/api.js';
import { state } from '../../ground/state.js';
import { h, button, field } from '../../ground/dom.js';
import { toast, showModal, closeModal } from '../../services/feedback.js';
import { api } from '../../services/requests.js';
import { refresh } from '../../flows/refresh.js';
import { loadDishTax, dishTaxFields, dishTaxBody, saveDishTax } from './dish-tax.js';

/** Whether the authority offers a workspace feature; always without replication. */
export function supports(name) {
  return !apiClient.isHA() || apiClient.supports(name);
}

const MAX_PHOTO_SIDE = 1600;
const JPEG_QUALITY = 0.86;

function formError() {
  return h('p', { class: 'form-error', role: 'alert' });
}

function submitButton(label, id) {
  return h('button', { type: 'submit', class: 'button primary', id }, label);
}

function cancelButton() {
  return button('Cancel', () => closeModal(), 'button ghost');
}

function nextTableNumber() {
  const numbers = state.tables.map((table) => table.number).filter(Number.isSafeInteger);
  return numbers.length ? Math.max(...numbers) + 1 : 1;
}

/** Adds a table, or with a table edits its number, label and seats; its guest link stays. */
export function showTableForm(table = null) {
  const error = formError();
  const save = submitButton(table ? 'Save table' : 'Add table', 'table-save');
  const form = h('form', {
    class: 'dialog-form',
    onsubmit: async (event) => {
      event.preventDefault();
      const values = new FormData(form);
      save.disabled = true;
      error.textContent = '';
      try {
        await api(table ? `/tables/${encodeURIComponent(table.id)}` : '/tables', {
          method: table ? 'PATCH' : 'POST',
          body: {
            number: Number(values.get('number')),
            label: String(values.get('label')).trim(),
            seats: Number(values.get('seats')),
          },
        });
        closeModal();
        toast(table ? 'Table saved' : 'Table added');
        refresh(false);
      } catch (failure) {
        error.textContent = failure.message;
        save.disabled = false;
      }
    },
  },
  h('div', { class: 'form-grid' },
    field('Table number', h('input', {
      id: 'table-number', name: 'number', type: 'number', min: '1', max: '99999', step: '1', required: true,
      inputmode: 'numeric', value: String(table?.number ?? nextTableNumber()),
    })),
    field('Display label', h('input', {
      id: 'table-label', name: 'label', required: true, maxlength: '80', placeholder: 'Table 12 / Terrace 2',
      value: table?.label ?? '',
    })),
    field('Seats', h('input', {
      id: 'table-seats', name: 'seats', type: 'number', min: '1', max: '50', step: '1', required: true,
      inputmode: 'numeric', value: String(table?.seats ?? 4),
    }))),
  error,
  h('div', { class: 'form-actions' }, cancelButton(), save));
  showModal(table ? `Edit ${table.label}` : 'A new place at the table', form);
}

// A write the owner confirms; a refusal stays in the open dialog.
function confirmWrite({ title, text, label, send, done }) {
  const error = formError();
  const save = submitButton(label, 'confirm-save');
  const form = h('form', {
    class: 'dialog-form',
    onsubmit: async (event) => {
      event.preventDefault();
      save.disabled = true;
      error.textContent = '';
      try {
        await send();
        closeModal();
        toast(done);
        refresh(false);
      } catch (failure) {
        error.textContent = failure.message;
        save.disabled = false;
      }
    },
  }, h('p', {}, text), error, h('div', { class: 'form-actions' }, cancelButton(), save));
  showModal(title, form);
}

/** Takes a table out of service or brings it back. */
export function showTableService(table, inService) {
  confirmWrite({
    title: inService ? `Bring back ${table.label}` : `Take ${table.label} out of service`,
    text: inService
      ? `${table.label} returns to the floor with its own QR code.`
      : `${table.label} leaves the floor and its QR code stops taking orders until you bring it back. Past orders keep it.`,
    label: inService ? 'Bring back' : 'Take out of service',
    send: () => api(`/tables/${encodeURIComponent(table.id)}/service`, { method: 'PATCH', body: { in_service: inService } }),
    done: inService ? `${table.label} is back on the floor` : `${table.label} is out of service`,
  });
}

/** Retires a dish from every menu, or restores it. */
export function showDishRetire(item, retired) {
  confirmWrite({
    title: retired ? `Retire ${item.name}` : `Restore ${item.name}`,
    text: retired
      ? `${item.name} leaves the counter, guest and kiosk menus, delivery channels and the CSV export. Past orders and reports keep it.`
      : `${item.name} returns to the menu with its price and settings.`,
    label: retired ? 'Retire dish' : 'Restore dish',
    send: () => api(`/menu/${encodeURIComponent(item.id)}/retired`, { method: 'PATCH', body: { retired } }),
    done: retired ? `${item.name} retired` : `${item.name} is back on the menu`,
  });
}

function rupees(minor) {
  if (!Number.isSafeInteger(minor) || minor < 0) return '';
  return `${Math.floor(minor / 100)}.${String(minor % 100).padStart(2, '0')}`;
}

const DIETARY = [['veg', 'Vegetarian'], ['vegan', 'Vegan'], ['nonveg', 'Non-vegetarian'], ['', 'Unspecified']];

export function showMenuForm(item = null) {
  const error = formError();
  const save = submitButton(item ? 'Save changes' : 'Add to menu', 'menu-save');
  const dietary = item ? item.dietary : 'veg';
  const available = item ? (item.manual_available ?? item.available) : true;
  const taxSlot = h('div', { id: 'menu-tax' });
  let tax = null;
  let created = '';
  const form = h('form', {
    class: 'dialog-form',
    onsubmit: async (event) => {
      event.preventDefault();
      const values = new FormData(form);
      error.textContent = '';
      let price;
      let taxBody;
      try {
        price = parseMoney(values.get('price'));
        // The tenant administration refuses a menu with a free dish.
        if (price < 1) throw new Error('Enter a price above zero.');
        taxBody = dishTaxBody(values, tax);
      } catch (failure) {
        error.textContent = failure.message;
        return;
      }
      save.disabled = true;
      const body = {
        name: String(values.get('name')).trim(),
        category: String(values.get('category')).trim(),
        description: String(values.get('description')).trim(),
        price_minor: price,
        dietary: String(values.get('dietary')),
        available: values.get('available') === 'on',
      };
      // After a failed tax write the dish exists: sending again edits it, never adds a second.
      const existing = item?.id ?? created;
      let dishSaved = false;
      try {
        const answer = await api(existing ? `/menu/${encodeURIComponent(existing)}` : '/menu', { method: existing ? 'PATCH' : 'POST', body });
        const savedId = existing || answer?.id;
        if (!item) created = savedId ?? '';
        dishSaved = true;
        if (taxBody && savedId) await saveDishTax(savedId, taxBody);
        closeModal();
        toast('Menu updated');
        refresh(false);
      } catch (failure) {
        error.textContent = dishSaved ? `The dish was saved but its tax was not: ${failure.message}` : failure.message;
        save.disabled = false;
      }
    },
  },
  h('div', { class: 'form-grid' },
    field('Item name', h('input', { id: 'menu-name', name: 'name', required: true, maxlength: '120', value: item?.name ?? '' })),
    field('Category', h('input', {
      id: 'menu-category', name: 'category', required: true, maxlength: '80', value: item?.category ?? '',
      list: 'menu-categories',
    })),
    h('datalist', { id: 'menu-categories' },
      [...new Set(state.menu.map((dish) => dish.category).filter(Boolean))].map((name) => h('option', { value: name }))),
    field('Price', h('input', {
      id: 'menu-price', name: 'price', required: true, inputmode: 'decimal', autocomplete: 'off',
      value: item ? rupees(item.price_minor) : '', placeholder: '0.00',
    })),
    field('Dietary category', h('select', { id: 'menu-dietary', name: 'dietary' },
      DIETARY.map(([value, label]) => h('option', { value, selected: value === dietary }, label))))),
  field('Description', h('textarea', { id: 'menu-description', name: 'description', maxlength: '500', rows: '3' }, item?.description ?? '')),
  taxSlot,
  h('label', { class: 'check' },
    h('input', { type: 'checkbox', id: 'menu-available', name: 'available', checked: available }),
    h('span', {}, 'Available to order')),
  item
    ? (supports('menu_photos') ? renderPhotoEditor(item) : null)
    : h('p', { class: 'panel-note' }, 'After saving, open the dish again to add a photo.'),
  error,
  h('div', { class: 'form-actions' }, cancelButton(), save));
  showModal(item ? 'Edit menu item' : 'Something new on the menu', form, Boolean(item));
  // Without GST, or when the tax record cannot be read, the dish saves as before.
  loadDishTax(item).then((loaded) => {
    if (!loaded || !taxSlot.isConnected) return;
    tax = loaded;
    taxSlot.replaceChildren(dishTaxFields(tax));
  }, () => {});
}

function toBase64(bytes) {
  let text = '';
  const CHUNK = 0x8000;
  for (let i = 0; i < bytes.length; i += CHUNK) text += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  return btoa(text);
}

function canvasBlob(canvas) {
  return new Promise((resolve, reject) => {
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('The photo could not be prepared'))),
      'image/jpeg', JPEG_QUALITY);
  });
}

/**
 * Shrinks a photo to at most 1,600 pixels on its longer side and re-encodes
 * it as a JPEG on white, which also drops its metadata (location included).
 */
export async function preparePhoto(file) {
  if (!String(file?.type ?? '').startsWith('image/')) throw new Error('Choose a photo (JPEG, PNG or HEIC from your camera)');
  let image;
  try {
    image = await createImageBitmap(file);
  } catch {
    throw new Error('This photo format cannot be read here; try a JPEG or PNG');
  }
  try {
    const scale = Math.min(1, MAX_PHOTO_SIDE / Math.max(image.width, image.height));
    const width = Math.max(1, Math.round(image.width * scale));
    const height = Math.max(1, Math.round(image.height * scale));
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, width, height);
    context.drawImage(image, 0, 0, width, height);
    const blob = await canvasBlob(canvas);
    const bytes = new Uint8Array(await blob.arrayBuffer());
    return { content_type: 'image/jpeg', data_base64: toBase64(bytes), width, height };
  } finally {
    image.close?.();
  }
}

export function renderPhotoEditor(item) {
  let url = item.image_url ?? '';
  const status = h('p', { class: 'photo-status', role: 'status', 'aria-live': 'polite' });
  const preview = h('div', { class: 'photo-preview' });
  const pickerLabel = h('span', {});
  const input = h('input', {
    type: 'file', accept: 'image/*', id: 'photo-file', class: 'file-input',
    onchange: () => upload(),
  });
  const picker = h('label', { class: 'button small file-button' }, input, pickerLabel);
  const remove = button('Remove photo', () => removePhoto(), 'button small ghost', { id: 'photo-remove' });

  function draw() {
    preview.replaceChildren(url
      ? h('img', { src: url, alt: `Photo of ${item.name}` })
      : h('span', { class: 'photo-empty' }, 'No photo yet'));
    pickerLabel.textContent = url ? 'Change photo' : 'Upload photo';
    remove.hidden = !url;
  }

  async function upload() {
    const file = input.files?.[0];
    if (!file) return;
    if (state.mutation) {
      input.value = '';
      return;
    }
    state.mutation = true;
    status.textContent = 'Uploading…';
    try {
      const photo = await preparePhoto(file);
      const answer = await api(`/menu/${encodeURIComponent(item.id)}/photo`, {
        method: 'PUT', body: { content_type: photo.content_type, data_base64: photo.data_base64 },
      });
      url = answer?.image_url ?? '';
      draw();
      status.textContent = `Saved (${answer?.width}×${answer?.height})`;
      refresh(false);
    } catch (failure) {
      status.textContent = failure.message;
    } finally {
      state.mutation = false;
      input.value = '';
    }
  }

  async function removePhoto() {
    if (state.mutation) return;
    state.mutation = true;
    status.textContent = 'Removing…';
    try {
      await api(`/menu/${encodeURIComponent(item.id)}/photo`, { method: 'DELETE' });
      url = '';
      draw();
      status.textContent = 'Photo removed';
      refresh(false);
    } catch (failure) {
      status.textContent = failure.message;
    } finally {
      state.mutation = false;
    }
  }

  draw();
  return h('section', { class: 'photo-editor', 'aria-label': 'Photo' },
    h('h3', { class: 'photo-title' }, 'Photo'),
    h('div', { class: 'photo-body' },
      preview,
      h('div', { class: 'photo-controls' },
        h('div', { class: 'photo-buttons' }, picker, remove),
        status,
        h('p', { class: 'panel-note' }, 'Square or landscape works best. Photos are resized and location data is removed.'))));
}
