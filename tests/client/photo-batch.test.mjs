import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { deflateRawSync } from 'node:zlib';

import {
  MAX_PHOTO_BYTES, MAX_ZIP_ENTRIES, ZipError, baseName, isPhotoPath, listZip, matchPhotos, normalizeName,
  photoType, readZipEntry,
} from '../../assets/rules/photo-batch.js';
import { buildZip } from './support/zip.mjs';

const text = (bytes) => Buffer.from(bytes).toString('utf8');

async function refusal(promiseOrFn) {
  try {
    await (typeof promiseOrFn === 'function' ? promiseOrFn() : promiseOrFn);
  } catch (error) {
    assert.ok(error instanceof ZipError, `expected a ZipError, got ${error?.name}: ${error?.message}`);
    return error.message;
  }
  assert.fail('expected a refusal');
}

describe('names', () => {
  test('normalizeName reduces names to plain words', () => {
    const cases = [
      ['Paneer-Tikka_2', 'paneer tikka 2'],
      ["Chef's Special", 'chefs special'],
      ['Chef’s  Special', 'chefs special'],
      ['Crème Brûlée', 'creme brulee'],
      ['Mac & Cheese', 'mac and cheese'],
      ['  --Masala   DOSA!! ', 'masala dosa'],
      ['ﬁsh', 'fish'],
      ['', ''],
    ];
    for (const [input, expected] of cases) assert.equal(normalizeName(input), expected, input);
  });

  test('baseName, isPhotoPath and photoType read the last segment', () => {
    assert.equal(baseName('Photos/Masala Dosa.JPG'), 'Masala Dosa');
    assert.equal(baseName('a.b/c.tar.gz'), 'c.tar');
    assert.equal(baseName('noext'), 'noext');
    const cases = [
      ['Photos/Masala Dosa.JPG', true, 'image/jpeg'],
      ['dosa.jpeg', true, 'image/jpeg'],
      ['dosa.Png', true, 'image/png'],
      ['dosa.webp', true, 'image/webp'],
      ['dosa.HEIC', true, 'image/heic'],
      ['dosa.heif', true, 'image/heif'],
      ['__MACOSX/Photos/._dosa.jpg', false, 'image/jpeg'],
      ['Photos/.hidden.jpg', false, 'image/jpeg'],
      ['Photos/', false, 'application/octet-stream'],
      ['menu.csv', false, 'application/octet-stream'],
      ['jpg', false, 'application/octet-stream'],
    ];
    for (const [path, photo, type] of cases) {
      assert.equal(isPhotoPath(path), photo, path);
      assert.equal(photoType(path), type, path);
    }
  });
});

describe('matchPhotos', () => {
  const dishes = [
    { id: 'd1', name: 'Masala Dosa', category: 'South Indian' },
    { id: 'd2', name: 'Margherita', category: 'Pizza' },
    { id: 'd3', name: "Chef's Special", category: 'Mains' },
    { id: 'd4', name: 'Mac & Cheese', category: 'Sides' },
  ];

  test('matches despite case, spaces, punctuation and camera suffixes', () => {
    const cases = [
      ['Photos/Masala Dosa.JPG', 'd1'],
      ['masala-dosa-2.jpg', 'd1'],
      ['MASALA_DOSA copy.png', 'd1'],
      ['01 masala dosa.jpg', 'd1'],
      ['pizza margherita.jpg', 'd2'],
      ['chefs-special final.webp', 'd3'],
      ['Chef’s Special.jpg', 'd3'],
      ['mac and cheese.jpeg', 'd4'],
      ['Mac&Cheese edited.png', 'd4'],
    ];
    for (const [path, dish] of cases) {
      assert.deepEqual(matchPhotos([path], dishes), [{ path, dish, reason: '' }], path);
    }
  });

  test('a dish goes to the first photo only; unknown names say why', () => {
    const result = matchPhotos(['masala-dosa-2.jpg', '01 masala dosa.jpg', 'Idli.jpg'], dishes);
    assert.deepEqual(result, [
      { path: 'masala-dosa-2.jpg', dish: 'd1', reason: '' },
      { path: '01 masala dosa.jpg', dish: '', reason: 'Another photo already matched Masala Dosa' },
      { path: 'Idli.jpg', dish: '', reason: 'No dish with this name' },
    ]);
  });

  test('of two dishes with the same name the later wins', () => {
    const twins = [{ id: 'a', name: 'Lassi', category: 'Drinks' }, { id: 'b', name: 'lassi', category: 'Specials' }];
    assert.equal(matchPhotos(['Lassi.jpg'], twins)[0].dish, 'b');
    assert.equal(matchPhotos(['drinks lassi.jpg'], twins)[0].dish, 'a');
  });
});

describe('listZip and readZipEntry', () => {
  const dosa = Buffer.alloc(5000, 'dosa photo bytes ');

  test('lists stored, deflate, directory and nested entries and reads them back', async () => {
    const zip = buildZip([
      { name: 'Photos/' },
      { name: 'Photos/Masala Dosa.JPG', data: dosa, method: 8 },
      { name: 'idli.png', data: 'tiny' },
      { name: 'Photos/Rasmalai.jpg', data: dosa, method: 8, descriptor: {} },
    ]);
    const entries = listZip(zip.buffer);
    assert.deepEqual(entries.map(({ name, method, size, encrypted }) => ({ name, method, size, encrypted })), [
      { name: 'Photos/', method: 0, size: 0, encrypted: false },
      { name: 'Photos/Masala Dosa.JPG', method: 8, size: dosa.length, encrypted: false },
      { name: 'idli.png', method: 0, size: 4, encrypted: false },
      { name: 'Photos/Rasmalai.jpg', method: 8, size: dosa.length, encrypted: false },
    ]);
    assert.ok(entries[1].compressedSize < dosa.length);
    const deflated = await readZipEntry(zip, entries[1]);
    assert.equal(deflated.type, 'image/jpeg');
    assert.deepEqual(Buffer.from(deflated.bytes), dosa);
    const stored = await readZipEntry(zip, entries[2]);
    assert.deepEqual({ type: stored.type, text: text(stored.bytes) }, { type: 'image/png', text: 'tiny' });
    assert.deepEqual(Buffer.from((await readZipEntry(zip, entries[3])).bytes), dosa);
  });

  test('finds the directory behind the longest comment', () => {
    const zip = buildZip([{ name: 'a.jpg', data: 'x' }], { comment: 'c'.repeat(65535) });
    assert.equal(listZip(zip)[0].name, 'a.jpg');
  });

  test('takes 1,000 entries and refuses 1,001', () => {
    const many = (n) => Array.from({ length: n }, (_, i) => ({ name: `p${i}.jpg`, data: 'x' }));
    assert.equal(listZip(buildZip(many(MAX_ZIP_ENTRIES))).length, MAX_ZIP_ENTRIES);
    assert.throws(() => listZip(buildZip(many(MAX_ZIP_ENTRIES + 1))),
      { name: 'ZipError', message: 'The ZIP has more than 1000 files' });
  });

  test('refuses archives that are not ZIPs, ZIP64 or damaged', async () => {
    const good = buildZip([{ name: 'a.jpg', data: 'hello' }, { name: 'b.jpg', data: 'world' }]);
    const endAt = good.length - 22;
    const patched = (at, value, bytes = 4) => {
      const copy = good.slice();
      const view = new DataView(copy.buffer);
      if (bytes === 2) view.setUint16(at, value, true); else view.setUint32(at, value, true);
      return copy;
    };
    const cases = [
      ['a text file named .zip', new TextEncoder().encode('category,name,price\nMains,Dal,120\n'), 'This file is not a ZIP archive'],
      ['an empty file', new Uint8Array(0), 'This file is not a ZIP archive'],
      ['a truncated archive', good.slice(0, good.length - 30), 'This file is not a ZIP archive'],
      ['an archive missing its first bytes', good.slice(20), 'The ZIP archive is damaged'],
      ['a directory outside the file', patched(endAt + 16, good.length + 100), 'The ZIP archive is damaged'],
      ['a directory past the end record', patched(endAt + 16, endAt + 1), 'The ZIP archive is damaged'],
      ['more entries than records', patched(endAt + 10, 3, 2), 'The ZIP archive is damaged'],
      ['a ZIP64 entry count', patched(endAt + 10, 0xffff, 2), 'ZIP64 archives are not supported; please create a standard ZIP'],
      ['a ZIP64 directory offset', patched(endAt + 16, 0xffffffff), 'ZIP64 archives are not supported; please create a standard ZIP'],
      ['a local header outside the file',
        buildZip([{ name: 'a.jpg', data: 'x', offset: 5000 }]), 'The ZIP archive is damaged'],
      ['two entries sharing bytes',
        buildZip([{ name: 'a.jpg', data: 'xyz' }, { name: 'b.jpg', data: 'xyz', offset: 0 }]), 'The ZIP archive is damaged'],
      ['data running into the directory',
        buildZip([{ name: 'a.jpg', data: 'xyz', compressedSize: 400 }]), 'The ZIP archive is damaged'],
    ];
    for (const [label, bytes, message] of cases) {
      assert.equal(await refusal(() => listZip(bytes)), message, label);
    }
    assert.equal(await refusal(() => listZip('not bytes')), 'This file is not a ZIP archive');
  });

  test('refuses single entries that cannot be read safely', async () => {
    const bomb = Buffer.alloc(200000);
    const zip = buildZip([
      { name: 'secret.jpg', data: 'x', flags: 1 },
      { name: 'huge.jpg', data: 'x', size: MAX_PHOTO_BYTES + 1, localSizes: [1, MAX_PHOTO_BYTES + 1] },
      { name: 'bzip.jpg', data: 'x', method: 12 },
      { name: 'liar.jpg', data: 'abc', descriptor: { size: 99 } },
      { name: 'local.jpg', data: 'abc', localSizes: [3, 7] },
      { name: 'grows.jpg', data: bomb, method: 8, size: 1000, localSizes: [deflateRawSync(bomb).length, 1000] },
      { name: 'stored.jpg', data: 'abc', size: 2, localSizes: [3, 2] },
      { name: 'ok.jpg', data: 'fine' },
    ]);
    const entries = listZip(zip);
    assert.equal(entries[1].size, MAX_PHOTO_BYTES + 1);
    const messages = [];
    for (const entry of entries) {
      messages.push(await readZipEntry(zip, entry).then(() => 'read', (error) => {
        assert.ok(error instanceof ZipError, error.message);
        return error.message;
      }));
    }
    assert.deepEqual(messages, [
      'secret.jpg is password-protected',
      'huge.jpg is larger than 15 MB',
      'bzip.jpg uses an unsupported compression method',
      'The ZIP archive is damaged',
      'The ZIP archive is damaged',
      'The ZIP archive is damaged',
      'The ZIP archive is damaged',
      'read',
    ]);
  });

  test('corrupt deflate data fails its entry', async () => {
    const zip = buildZip([{ name: 'a.jpg', data: Buffer.alloc(3000, 'abc'), method: 8 }]);
    const [entry] = listZip(zip);
    const start = entry.offset + 30 + 'a.jpg'.length;
    zip.fill(0xff, start, start + entry.compressedSize);
    assert.match(await refusal(readZipEntry(zip, entry)), /^a\.jpg could not be unpacked|damaged/);
  });
});
