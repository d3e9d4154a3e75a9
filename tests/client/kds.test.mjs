import { test } from 'node:test';
import assert from 'node:assert/strict';
import { staffSurface, signedOutMode, surfacePath } from '../../assets/kds.js';

test('staffSurface gives each role its surface and first view', () => {
  const cases = [
    // role, path, default surface, mode, view
    ['kitchen', '/pos', 'pos', 'kitchen', 'kitchen'],
    ['kitchen', '/captain', 'captain', 'kitchen', 'kitchen'],
    ['captain', '/pos', 'pos', 'captain', 'tables'],
    ['captain', '/kitchen', 'pos', 'captain', 'kitchen'],
    ['cashier', '/captain', 'pos', 'captain', 'tables'],
    ['cashier', '/pos', 'captain', 'pos', 'counter'],
    ['owner', '/kitchen', 'pos', 'pos', 'kitchen'],
    ['manager', '/', 'captain', 'captain', 'tables'],
    ['manager', '/', 'pos', 'pos', 'counter'],
    ['manager', '/anything', 'captain', 'pos', 'counter'],
    ['owner', '/captain/tables', 'pos', 'captain', 'tables'],
  ];
  for (const [role, path, surface, mode, view] of cases) {
    assert.deepEqual(staffSurface(role, path, surface), { mode, view }, `${role} on ${path} (${surface})`);
  }
});

test('staffSurface defaults the surface to pos', () => {
  assert.deepEqual(staffSurface('manager', '/'), { mode: 'pos', view: 'counter' });
});

test('before sign-in the path alone picks the greeting mode', () => {
  const cases = [
    ['/captain', 'pos', 'captain'],
    ['/kitchen', 'pos', 'kitchen'],
    ['/kitchen/anything', 'captain', 'kitchen'],
    ['/', 'captain', 'captain'],
    ['/', 'pos', 'pos'],
    ['/pos', 'captain', 'pos'],
  ];
  for (const [path, surface, mode] of cases) assert.equal(signedOutMode(path, surface), mode, path);
});

test('each surface and view has its location', () => {
  assert.equal(surfacePath('kitchen', 'kitchen'), '/kitchen');
  assert.equal(surfacePath('pos', 'kitchen'), '/kitchen');
  assert.equal(surfacePath('captain', 'orders'), '/captain');
  assert.equal(surfacePath('pos', 'counter'), '/pos');
});
