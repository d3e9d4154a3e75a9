// Random damage to valid archives: the reader may refuse, but only with its
// own errors, and always promptly.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { ZipError, listZip, readZipEntry } from '../../assets/rules/photo-batch.js';
import { buildZip } from './support/zip.mjs';

const ROUNDS = 3000;

// A small seeded generator, so a failing round can be replayed.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const SEEDS = [
  buildZip([{ name: 'Photos/' }, { name: 'Photos/Masala Dosa.jpg', data: Buffer.alloc(800, 'dosa'), method: 8 },
    { name: 'idli.png', data: 'idli' }]),
  buildZip([{ name: 'a.jpg', data: Buffer.alloc(300, 'a'), method: 8, descriptor: {} }, { name: 'b.jpg', data: 'bb' }],
    { comment: 'made by hand' }),
];
const EXTREMES = [0, 1, 0xff, 0xffff, 0xffffffff, 0x7fffffff, 22, 46];

function mutate(bytes, next) {
  const pick = (n) => Math.floor(next() * n);
  let out = bytes.slice();
  const steps = 1 + pick(4);
  for (let i = 0; i < steps; i += 1) {
    const kind = pick(5);
    if (kind === 0 && out.length) out[pick(out.length)] = pick(256);
    else if (kind === 1) out = out.slice(0, pick(out.length + 1));
    else if (kind === 2 && out.length > 4) {
      const view = new DataView(out.buffer, out.byteOffset, out.byteLength);
      const at = pick(out.length - 3);
      const value = EXTREMES[pick(EXTREMES.length)];
      if (next() < 0.5) view.setUint16(at, value & 0xffff, true); else view.setUint32(at, value >>> 0, true);
    } else if (kind === 3) {
      const at = pick(out.length + 1);
      const junk = Uint8Array.from({ length: 1 + pick(40) }, () => pick(256));
      out = new Uint8Array([...out.subarray(0, at), ...junk, ...out.subarray(at)]);
    } else if (out.length) {
      const at = pick(out.length);
      out = new Uint8Array([...out.subarray(0, at), ...out.subarray(Math.min(out.length, at + 1 + pick(30)))]);
    }
  }
  return out;
}

function withinTime(promise, ms, label) {
  let timer;
  return Promise.race([
    promise.finally(() => clearTimeout(timer)),
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`hung: ${label}`)), ms); }),
  ]);
}

test('damaged archives are refused with the reader\'s own errors, never a hang', async () => {
  const next = random(20261215);
  let listed = 0;
  for (let round = 0; round < ROUNDS; round += 1) {
    const bytes = mutate(SEEDS[round % SEEDS.length], next);
    let entries;
    try {
      entries = listZip(bytes);
    } catch (error) {
      assert.ok(error instanceof ZipError, `round ${round}: listZip threw ${error?.name}: ${error?.message}`);
      continue;
    }
    listed += 1;
    for (const entry of entries) {
      await withinTime(readZipEntry(bytes, entry), 2000, `round ${round}`).catch((error) => {
        assert.ok(error instanceof ZipError, `round ${round}: readZipEntry threw ${error?.name}: ${error?.message}`);
      });
    }
  }
  // Some damage leaves a readable archive; the run must have reached entries.
  assert.ok(listed > 0);
});
