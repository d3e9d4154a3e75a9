// Dish photos in bulk: which picked file belongs to which dish, and a small
// ZIP reader of our own (stored and deflate entries only). Archives come from
// anyone, so every offset and size is checked before it is used and every
// refusal is a ZipError with a message staff can act on.

export const MAX_ZIP_ENTRIES = 1000;
export const MAX_PHOTO_BYTES = 15 * 1024 * 1024;

const PHOTO_TYPES = Object.freeze({
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  png: 'image/png',
  webp: 'image/webp',
  heic: 'image/heic',
  heif: 'image/heif',
});

export class ZipError extends Error {
  constructor(message) {
    super(message);
    this.name = 'ZipError';
  }
}

const DAMAGED = 'The ZIP archive is damaged';
const NOT_ZIP = 'This file is not a ZIP archive';
const ZIP64 = 'ZIP64 archives are not supported; please create a standard ZIP';

const EOCD_SIGNATURE = 0x06054b50;
const CENTRAL_SIGNATURE = 0x02014b50;
const LOCAL_SIGNATURE = 0x04034b50;
const DESCRIPTOR_SIGNATURE = 0x08074b50;
const EOCD_SIZE = 22;
const CENTRAL_SIZE = 46;
const LOCAL_SIZE = 30;
const MAX_COMMENT = 0xffff;
const FLAG_ENCRYPTED = 0x1;
const FLAG_DESCRIPTOR = 0x8;

function lastSegment(path) {
  const text = String(path ?? '');
  return text.slice(text.lastIndexOf('/') + 1);
}

function ending(path) {
  const name = lastSegment(path);
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

/** The media type a photo file name implies; application/octet-stream for anything else. */
export function photoType(path) {
  return PHOTO_TYPES[ending(path)] ?? 'application/octet-stream';
}

/** The last path segment without its last "." ending. */
export function baseName(path) {
  const name = lastSegment(path);
  const dot = name.lastIndexOf('.');
  return dot < 0 ? name : name.slice(0, dot);
}

/** A photo we can take: a photo ending, not hidden, not macOS archive litter. */
export function isPhotoPath(path) {
  const text = String(path ?? '');
  const name = lastSegment(text);
  return Object.hasOwn(PHOTO_TYPES, ending(text)) && !name.startsWith('.') && !text.includes('__MACOSX/');
}

/** File and dish names reduced to lower-case ASCII words, so "Chef's Special" meets "chefs-special". */
export function normalizeName(text) {
  return String(text ?? '')
    .toLowerCase()
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/['\u2019`]/g, '')
    .replace(/&/g, ' and ')
    .replace(/[^a-z0-9]+/g, ' ')
    .trim()
    .replace(/ +/g, ' ');
}

function candidates(key) {
  return [key, key.replace(/ (\d+|copy|final|edited)$/, ''), key.replace(/^\d+ /, '')];
}

/**
 * Matches photo paths to dishes by name. Each dish goes to the first photo
 * that names it; the result has one { path, dish, reason } per path, where
 * dish is the dish's id or "".
 */
export function matchPhotos(paths, dishes) {
  const byName = new Map();
  const byCategoryName = new Map();
  for (const dish of dishes ?? []) {
    const name = normalizeName(dish?.name);
    const both = normalizeName(`${dish?.category ?? ''} ${dish?.name ?? ''}`);
    if (name) byName.set(name, dish);
    if (both) byCategoryName.set(both, dish);
  }
  const used = new Set();
  return (paths ?? []).map((path) => {
    const key = normalizeName(baseName(path));
    let hit = null;
    for (const candidate of candidates(key)) {
      if (!candidate) continue;
      hit = byName.get(candidate) ?? byCategoryName.get(candidate) ?? null;
      if (hit) break;
    }
    if (!hit) return { path, dish: '', reason: 'No dish with this name' };
    if (used.has(hit.id)) return { path, dish: '', reason: `Another photo already matched ${hit.name}` };
    used.add(hit.id);
    return { path, dish: hit.id, reason: '' };
  });
}

function bytesOf(buffer) {
  if (buffer instanceof Uint8Array) return buffer;
  if (buffer instanceof ArrayBuffer) return new Uint8Array(buffer);
  if (ArrayBuffer.isView(buffer)) return new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength);
  throw new ZipError(NOT_ZIP);
}

// Bounds-checked little-endian reads: anything outside the file is damage.
function reader(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const within = (offset, size) => Number.isSafeInteger(offset) && offset >= 0 && offset + size <= bytes.length;
  return {
    within,
    u16(offset) {
      if (!within(offset, 2)) throw new ZipError(DAMAGED);
      return view.getUint16(offset, true);
    },
    u32(offset) {
      if (!within(offset, 4)) throw new ZipError(DAMAGED);
      return view.getUint32(offset, true);
    },
    slice(offset, size) {
      if (!within(offset, size)) throw new ZipError(DAMAGED);
      return bytes.subarray(offset, offset + size);
    },
  };
}

function findEnd(bytes, read) {
  if (bytes.length < EOCD_SIZE) throw new ZipError(NOT_ZIP);
  const last = bytes.length - EOCD_SIZE;
  const first = Math.max(0, last - MAX_COMMENT);
  for (let at = last; at >= first; at -= 1) {
    // Cheap first-byte test before the full signature read.
    if (bytes[at] === 0x50 && read.u32(at) === EOCD_SIGNATURE) return at;
  }
  throw new ZipError(NOT_ZIP);
}

const names = new TextDecoder('utf-8');

/**
 * The entries of a ZIP archive from its central directory:
 * [{ name, method, compressedSize, size, offset, encrypted, flags }].
 * Refuses ZIP64, more than MAX_ZIP_ENTRIES entries, and any structure that
 * points outside the file or makes two entries share bytes.
 */
export function listZip(buffer) {
  const bytes = bytesOf(buffer);
  const read = reader(bytes);
  const end = findEnd(bytes, read);
  const count = read.u16(end + 10);
  const directory = read.u32(end + 16);
  if (count === 0xffff || directory === 0xffffffff) throw new ZipError(ZIP64);
  if (count > MAX_ZIP_ENTRIES) throw new ZipError(`The ZIP has more than ${MAX_ZIP_ENTRIES} files`);
  if (directory > end) throw new ZipError(DAMAGED);

  const entries = [];
  let at = directory;
  for (let i = 0; i < count; i += 1) {
    if (read.u32(at) !== CENTRAL_SIGNATURE) throw new ZipError(DAMAGED);
    const flags = read.u16(at + 8);
    const method = read.u16(at + 10);
    const compressedSize = read.u32(at + 20);
    const size = read.u32(at + 24);
    const nameLength = read.u16(at + 28);
    const extraLength = read.u16(at + 30);
    const commentLength = read.u16(at + 32);
    const offset = read.u32(at + 42);
    if (compressedSize === 0xffffffff || size === 0xffffffff || offset === 0xffffffff) throw new ZipError(ZIP64);
    const name = names.decode(read.slice(at + CENTRAL_SIZE, nameLength));
    at += CENTRAL_SIZE + nameLength + extraLength + commentLength;
    if (at > end) throw new ZipError(DAMAGED);
    entries.push({ name, method, compressedSize, size, offset, encrypted: (flags & FLAG_ENCRYPTED) !== 0, flags });
  }
  checkLayout(entries, directory, read);
  return entries;
}

// Where an entry's data lies, from its local header.
function dataStart(entry, read) {
  if (read.u32(entry.offset) !== LOCAL_SIGNATURE) throw new ZipError(DAMAGED);
  return entry.offset + LOCAL_SIZE + read.u16(entry.offset + 26) + read.u16(entry.offset + 28);
}

// Every entry's data must end before the central directory, and no two
// entries may overlap: overlapping entries are how small archives expand to
// huge ones.
function checkLayout(entries, directory, read) {
  const spans = entries.map((entry) => {
    const start = dataStart(entry, read);
    const stop = start + entry.compressedSize;
    if (stop > directory) throw new ZipError(DAMAGED);
    return [entry.offset, stop];
  }).sort((a, b) => a[0] - b[0]);
  for (let i = 1; i < spans.length; i += 1) {
    if (spans[i][0] < spans[i - 1][1]) throw new ZipError(DAMAGED);
  }
}

// The sizes after the data, when the writer put them there, must be the
// central directory's; so must the local header's when it carries them.
function checkSizes(entry, bytes, read, start) {
  const local = [read.u32(entry.offset + 18), read.u32(entry.offset + 22)];
  if ((entry.flags & FLAG_DESCRIPTOR) === 0) {
    if (local[0] !== entry.compressedSize || local[1] !== entry.size) throw new ZipError(DAMAGED);
    return;
  }
  let at = start + entry.compressedSize;
  if (read.within(at, 4) && read.u32(at) === DESCRIPTOR_SIGNATURE) at += 4;
  if (!read.within(at, 12)) throw new ZipError(DAMAGED);
  if (read.u32(at + 4) !== entry.compressedSize || read.u32(at + 8) !== entry.size) throw new ZipError(DAMAGED);
}

async function inflate(data, entry) {
  const tooLarge = `${entry.name} is larger than 15 MB`;
  let stream;
  try {
    stream = new Blob([data]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
  } catch {
    throw new ZipError(`${entry.name} could not be unpacked`);
  }
  const streamReader = stream.getReader();
  const chunks = [];
  let total = 0;
  try {
    for (;;) {
      const { done, value } = await streamReader.read();
      if (done) break;
      total += value.length;
      // Stop at the first byte past what the directory promised, so a
      // crafted stream can never grow without bound.
      if (total > MAX_PHOTO_BYTES) throw new ZipError(tooLarge);
      if (total > entry.size) throw new ZipError(DAMAGED);
      chunks.push(value);
    }
  } catch (error) {
    streamReader.cancel().catch(() => {});
    if (error instanceof ZipError) throw error;
    throw new ZipError(`${entry.name} could not be unpacked; ${DAMAGED.toLowerCase()}`);
  }
  if (total !== entry.size) throw new ZipError(DAMAGED);
  const out = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

/**
 * One entry's bytes and type: { name, type, bytes }. Rejects with a ZipError
 * naming the entry when it is encrypted, too large, damaged or compressed in
 * a way we cannot read.
 */
export async function readZipEntry(buffer, entry) {
  const bytes = bytesOf(buffer);
  const read = reader(bytes);
  if (entry.encrypted) throw new ZipError(`${entry.name} is password-protected`);
  if (entry.size > MAX_PHOTO_BYTES) throw new ZipError(`${entry.name} is larger than 15 MB`);
  const start = dataStart(entry, read);
  const data = read.slice(start, entry.compressedSize);
  checkSizes(entry, bytes, read, start);
  const type = photoType(entry.name);
  if (entry.method === 0) {
    if (entry.compressedSize !== entry.size) throw new ZipError(DAMAGED);
    return { name: entry.name, type, bytes: data.slice() };
  }
  if (entry.method === 8) return { name: entry.name, type, bytes: await inflate(data, entry) };
  throw new ZipError(`${entry.name} uses an unsupported compression method`);
}
