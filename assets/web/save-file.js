// Saving a generated file: inside the desktop the host writes it to Downloads;
// in a browser it is downloaded the browser's way.

export const DESKTOP_SAVE_PATH = '/__tabrix_save';

const DESKTOP_SCHEME = 'tabrix:';
const DESKTOP_HOST_NAME = 'tabrix.localhost';
const OBJECT_URL_LIFETIME_MS = 30000;

function pageLocation() {
  return typeof location === 'undefined' ? undefined : location;
}

// True when the page is served by the desktop host: its own scheme in the
// window, or its own host name in the headless listener.
export function isDesktopShell(loc = pageLocation()) {
  if (!loc) return false;
  return loc.protocol === DESKTOP_SCHEME || loc.hostname === DESKTOP_HOST_NAME;
}

async function readJson(response) {
  try {
    const value = await response.json();
    return value && typeof value === 'object' ? value : {};
  } catch {
    return {};
  }
}

export async function saveFile(blob, filename, options = {}) {
  const loc = 'loc' in options ? options.loc : pageLocation();
  if (isDesktopShell(loc)) {
    const fetchImpl = options.fetchImpl || globalThis.fetch.bind(globalThis);
    const response = await fetchImpl(`${DESKTOP_SAVE_PATH}?name=${encodeURIComponent(filename)}`, {
      method: 'POST',
      headers: { 'Content-Type': blob.type || 'application/octet-stream' },
      // The window's web view loses a Blob request body on its own scheme
      // (the page dies); the same bytes as a buffer go through.
      body: typeof blob.arrayBuffer === 'function' ? await blob.arrayBuffer() : blob,
    });
    const answer = await readJson(response);
    if (!response.ok) {
      throw new Error((answer.error && answer.error.message) || 'The file could not be saved');
    }
    return { saved: true, name: answer.name || filename, where: 'Downloads' };
  }

  const doc = options.doc || globalThis.document;
  const url = URL.createObjectURL(blob);
  const link = doc.createElement('a');
  link.href = url;
  link.download = filename;
  link.rel = 'noopener';
  doc.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), OBJECT_URL_LIFETIME_MS);
  return { saved: true, name: filename, where: 'browser' };
}

export async function saveUrl(url, filename, type, options = {}) {
  const fetchImpl = options.fetchImpl || globalThis.fetch.bind(globalThis);
  const response = await fetchImpl(url);
  if (!response.ok) throw new Error('The file could not be downloaded');
  const blob = new Blob([await response.arrayBuffer()], { type });
  return saveFile(blob, filename, options);
}
