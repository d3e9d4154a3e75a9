// Bulk menu work: the CSV template and export, the CSV import with its
// preview, and dish photos from a ZIP archive or many picked files, uploaded
// one request per photo.
import { saveFile, saveUrl } from '../../../web/save-file.js';
import {
  MAX_PHOTO_BYTES, isPhotoPath, listZip, matchPhotos, photoType, readZipEntry,
} from '../../../rules/photo-batch.js';
import { state } from '../../ground/state.js';
import { h, button, currency } from '../../ground/dom.js';
import { toast, showModal, closeModal } from '../../services/feedback.js';
import { api } from '../../services/requests.js';
import { guardedCsv } from '../../../rules/csv.js';
import { changeText, importGroups } from '../../../rules/menu-import.js';
import { refresh } from '../../flows/refresh.js';
import { preparePhoto } from './menu-forms.js';

const MAX_CSV_BYTES = 1024 * 1024;
const MAX_PREVIEW_ROWS = 300;

function savedMessage(result, name) {
  return result?.where === 'Downloads' ? `Saved ${result.name ?? name} to Downloads` : `Downloading ${name}`;
}

/** Saves generated text as a file: to Downloads in the desktop, as a download in a browser. */
export async function downloadText(text, name, type) {
  const result = await saveFile(new Blob([text], { type }), name);
  toast(savedMessage(result, name));
  return result;
}

export async function downloadTemplate() {
  const name = 'menu-template.csv';
  try {
    toast(savedMessage(await saveUrl('/menu-template.csv', name, 'text/csv'), name));
  } catch (failure) {
    toast(failure.message);
  }
}

export async function exportMenuCSV() {
  try {
    const answer = await api('/menu/export');
    const slug = state.session?.tenant?.slug;
    await downloadText(guardedCsv(answer?.csv), `${slug || 'menu'}-menu.csv`, 'text/csv;charset=utf-8');
    toast(`Exported ${Number.isSafeInteger(answer?.items) ? answer.items : 0} dishes`);
  } catch (failure) {
    toast(failure.message);
  }
}

function inlineLink(label, action) {
  return h('a', { href: '#', class: 'inline-link', onclick: (event) => { event.preventDefault(); action(); } }, label);
}

const ACTION_TEXT = { create: 'New dish', update: 'Will be updated', unchanged: 'No change', error: 'Error' };
const count = (value) => (Number.isSafeInteger(value) && value > 0 ? value : 0);

function rowView(row) {
  const changes = (Array.isArray(row.changes) ? row.changes : []).map(changeText).filter(Boolean);
  const warnings = (Array.isArray(row.warnings) ? row.warnings : []).map(String);
  return h('li', { class: `import-row import-${row.action}` },
    h('span', { class: 'import-line' }, `Line ${row.line}`),
    h('strong', { class: 'import-name' }, row.name || '—'),
    h('span', { class: 'import-category' }, row.category ?? ''),
    h('span', { class: 'import-price' }, Number.isSafeInteger(row.price_minor) && row.price_minor !== 0 ? currency(row.price_minor) : ''),
    h('span', { class: 'import-message' }, row.message || ACTION_TEXT[row.action] || String(row.action ?? '')),
    warnings.length ? h('span', { class: 'import-warnings warning-line' }, `Warning: ${warnings.join(', ')}`) : null,
    changes.length ? h('ul', { class: 'import-changes' }, changes.map((text) => h('li', {}, text))) : null);
}

function previewView(answer) {
  const summary = answer?.summary ?? {};
  let left = MAX_PREVIEW_ROWS;
  let hidden = 0;
  const groups = importGroups(answer?.rows).map((group) => {
    const shown = group.rows.slice(0, left);
    left -= shown.length;
    hidden += group.rows.length - shown.length;
    return shown.length ? h('section', { class: `import-group import-group-${group.action}` },
      h('h3', { class: 'import-group-title' }, `${group.title} (${group.rows.length})`),
      h('ul', { class: 'import-rows' }, shown.map(rowView))) : null;
  });
  const chip = (label, value, kind) => h('span', { class: `chip chip-${kind}` }, h('strong', {}, String(count(value))), ` ${label}`);
  return [
    h('div', { class: 'chips' },
      chip('New', summary.create, 'create'), chip('Updated', summary.update, 'update'),
      chip('Unchanged', summary.unchanged, 'unchanged'), chip('Errors', summary.error, 'error'),
      count(summary.warning) ? chip('Warnings', summary.warning, 'warning') : null),
    (Array.isArray(answer?.warnings) ? answer.warnings : []).map((warning) => h('p', { class: 'warning-line' }, String(warning))),
    groups,
    hidden ? h('p', { class: 'panel-note' }, `…and ${hidden} more rows`) : null,
  ];
}

export function showMenuImport() {
  let csv = null;
  let again = false;
  let previewId = '';
  let notice = '';
  const results = h('div', { class: 'import-results', 'aria-live': 'polite' });
  const error = h('p', { class: 'form-error', role: 'alert' });
  const submit = h('button', { type: 'submit', class: 'button primary', id: 'import-submit', disabled: true }, 'Import');
  const update = h('input', { type: 'checkbox', id: 'import-update', checked: true, onchange: () => request(false) });
  const input = h('input', {
    type: 'file', id: 'import-file', accept: '.csv,text/csv',
    onchange: async () => {
      const file = input.files?.[0];
      csv = null;
      previewId = '';
      results.replaceChildren();
      setButton(null);
      if (!file) return;
      if (file.size > MAX_CSV_BYTES) {
        error.textContent = 'Choose a CSV under 1 MB';
        return;
      }
      try {
        csv = await file.text();
      } catch (failure) {
        error.textContent = failure.message;
        return;
      }
      request(false);
    },
  });

  function setButton(answer) {
    const summary = answer?.summary ?? {};
    const errors = count(summary.error);
    const changes = count(summary.create) + count(summary.update);
    const rows = changes + count(summary.unchanged);
    submit.disabled = !answer || errors > 0 || rows === 0;
    if (!answer) submit.textContent = 'Import';
    else if (errors > 0) submit.textContent = 'Fix errors to import';
    else submit.textContent = `Import ${changes} ${changes === 1 ? 'change' : 'changes'}`;
  }

  async function request(apply) {
    if (csv === null) return;
    if (state.mutation) {
      // A newer file or choice waits for the request in flight.
      again = !apply;
      return;
    }
    state.mutation = true;
    error.textContent = '';
    submit.disabled = true;
    results.replaceChildren(h('p', { class: 'panel-note' }, apply ? 'Importing…' : 'Checking your file…'));
    let answer = null;
    let done = false;
    try {
      const body = { csv, apply, update_existing: update.checked };
      if (apply) body.preview_id = previewId;
      answer = await api('/menu/import', { method: 'POST', body });
      if (apply) done = true;
      else {
        previewId = typeof answer?.preview_id === 'string' ? answer.preview_id : '';
        results.replaceChildren(h('div', { class: 'import-preview' }, previewView(answer)));
        setButton(answer);
        error.textContent = notice;
        notice = '';
      }
    } catch (failure) {
      error.textContent = failure.message;
      results.replaceChildren();
      setButton(null);
      // The menu moved under the preview: show what the file would do now.
      if (apply && failure.code === 'preview_changed') {
        notice = failure.message;
        again = true;
      }
    } finally {
      state.mutation = false;
    }
    if (done) {
      closeModal();
      toast(`Menu imported · ${count(answer?.summary?.create)} new, ${count(answer?.summary?.update)} updated`);
      refresh(false);
    } else if (again) {
      again = false;
      request(false);
    }
  }

  const form = h('form', {
    class: 'dialog-form import-form',
    onsubmit: (event) => {
      event.preventDefault();
      if (!submit.disabled) request(true);
    },
  },
  h('ol', { class: 'steps' },
    h('li', {}, 'Download the ', inlineLink('CSV template', downloadTemplate), ' or ',
      inlineLink('export your current menu', exportMenuCSV), '.'),
    h('li', {}, 'Edit it in Excel or Google Sheets: one row per dish. Rows keep their order on every menu.'),
    h('li', {}, 'Save as CSV and choose the file below. Nothing changes until you press Import.')),
  h('label', { class: 'field' }, h('span', { class: 'field-label' }, 'CSV file'), input),
  h('label', { class: 'check' }, update, h('span', {}, 'Update dishes that already exist (matched by name)')),
  results,
  error,
  h('div', { class: 'form-actions' }, button('Cancel', () => closeModal(), 'button ghost'), submit));
  showModal('Bulk menu upload', form, true);
}

const lastSegment = (path) => path.slice(path.lastIndexOf('/') + 1);
const isZip = (file) => /\.zip$/i.test(file.name) || file.type === 'application/zip';

// One row per photo found in the picked files, in the picked order.
async function photoRows(files) {
  const rows = [];
  for (const file of files) {
    if (isZip(file)) {
      const buffer = await file.arrayBuffer();
      for (const entry of listZip(buffer)) {
        if (!isPhotoPath(entry.name)) continue;
        rows.push({
          path: entry.name,
          size: entry.size,
          read: async () => {
            const { bytes, type } = await readZipEntry(buffer, entry);
            return new Blob([bytes], { type });
          },
        });
      }
    } else if (isPhotoPath(file.name)) {
      rows.push({
        path: file.name,
        size: file.size,
        // Some systems give HEIC files no type; the name says what they are.
        read: async () => (file.type ? file : new Blob([file], { type: photoType(file.name) })),
      });
    }
  }
  return rows;
}

export function showBulkPhotos() {
  let rows = [];
  let busy = false;
  const withPhoto = new Set(state.menu.filter((item) => item.image_url).map((item) => item.id));
  const dishes = [...state.menu].sort((a, b) => a.name.localeCompare(b.name));
  const dishName = new Map(state.menu.map((item) => [item.id, item.name]));

  const list = h('div', { class: 'photo-rows', 'aria-live': 'polite' });
  const progress = h('p', { class: 'photo-progress', role: 'status' });
  const error = h('p', { class: 'form-error', role: 'alert' });
  const replace = h('input', { type: 'checkbox', id: 'bulk-replace', onchange: () => draw() });
  const upload = h('button', { type: 'button', class: 'button primary', id: 'bulk-upload', onclick: () => uploadAll() }, 'Upload photos');
  const close = button('Close', () => closeModal(), 'button ghost', { id: 'bulk-close' });
  const input = h('input', {
    type: 'file', id: 'bulk-file', multiple: true, accept: '.zip,application/zip,image/*',
    onchange: () => load([...(input.files ?? [])]),
  });

  const ready = (row) => Boolean(row.choice) && !row.done && !row.error && (!withPhoto.has(row.choice) || replace.checked);

  function note(row) {
    if (row.error) return row.error;
    if (row.done) return 'Uploaded';
    if (!row.choice) return row.reason || 'Skipped';
    if (withPhoto.has(row.choice) && !replace.checked) return 'Dish already has a photo (tick Replace)';
    return 'Ready';
  }

  function rowView(row) {
    const select = h('select', {
      class: 'photo-dish', 'aria-label': `Dish for ${lastSegment(row.path)}`, disabled: row.done || busy,
      onchange: (event) => {
        row.choice = event.target.value;
        row.error = '';
        draw();
      },
    },
    h('option', { value: '', selected: !row.choice }, '— Skip —'),
    dishes.map((dish) => h('option', { value: dish.id, selected: dish.id === row.choice },
      withPhoto.has(dish.id) ? `${dish.name} (has photo)` : dish.name)));
    const kind = row.error ? 'error' : row.done ? 'done' : ready(row) ? 'ready' : 'skip';
    return h('li', { class: `photo-row photo-${kind}` },
      h('span', { class: 'photo-file', title: row.path }, lastSegment(row.path)),
      select,
      h('span', { class: 'photo-note' }, note(row)));
  }

  function draw() {
    list.replaceChildren(rows.length ? h('ul', {}, rows.map(rowView)) : '');
    const n = rows.filter(ready).length;
    upload.disabled = n === 0 || busy;
    upload.textContent = n ? `Upload ${n} ${n === 1 ? 'photo' : 'photos'}` : 'Upload photos';
    close.disabled = busy;
    input.disabled = busy;
  }

  async function load(files) {
    if (busy) return;
    error.textContent = '';
    progress.textContent = '';
    rows = [];
    list.replaceChildren(h('p', { class: 'panel-note' }, 'Reading photos…'));
    try {
      const found = await photoRows(files);
      if (!found.length) throw new Error('No JPEG, PNG, WebP or HEIC photos found');
      const matches = matchPhotos(found.map((row) => row.path), state.menu);
      rows = found.map((row, i) => ({
        ...row,
        choice: matches[i].dish,
        reason: matches[i].reason,
        error: row.size > MAX_PHOTO_BYTES ? 'Larger than 15 MB' : '',
        done: false,
      }));
    } catch (failure) {
      rows = [];
      error.textContent = failure.message;
    }
    draw();
  }

  async function uploadAll() {
    if (state.mutation || busy) return;
    state.mutation = true;
    busy = true;
    const targets = rows.filter(ready);
    let uploaded = 0;
    draw();
    for (const [index, row] of targets.entries()) {
      progress.textContent = `Uploading ${index + 1} of ${targets.length}: ${dishName.get(row.choice) ?? ''}`;
      try {
        const photo = await preparePhoto(await row.read());
        await api(`/menu/${encodeURIComponent(row.choice)}/photo`, {
          method: 'PUT', body: { content_type: photo.content_type, data_base64: photo.data_base64 },
        });
        row.done = true;
        withPhoto.add(row.choice);
        uploaded += 1;
      } catch (failure) {
        row.error = failure.message;
      }
      draw();
    }
    busy = false;
    state.mutation = false;
    const failed = targets.length - uploaded;
    progress.textContent = failed ? `${uploaded} uploaded, ${failed} failed` : `${uploaded} uploaded`;
    draw();
    toast(`${uploaded} ${uploaded === 1 ? 'photo uploaded' : 'photos uploaded'}`);
    refresh(false);
  }

  draw();
  showModal('Bulk dish photos', h('div', { class: 'dialog-form bulk-photos' },
    h('ol', { class: 'steps' },
      h('li', {}, 'Name each photo after its dish, for example ', h('q', {}, 'Masala Dosa.jpg'), ' and ', h('q', {}, 'pizza-margherita.png'), '.'),
      h('li', {}, 'Choose a ZIP of the photos, or pick several photos at once.'),
      h('li', {}, 'Check the matches, change any dish in the list, then upload. Photos are resized and location data is removed.')),
    h('label', { class: 'field' }, h('span', { class: 'field-label' }, 'ZIP or photos'), input),
    h('label', { class: 'check' }, replace, h('span', {}, 'Replace photos dishes already have')),
    list,
    progress,
    error,
    h('div', { class: 'form-actions' }, close, upload)), true);
}
