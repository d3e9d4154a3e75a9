import { test } from 'node:test';
import assert from 'node:assert/strict';

import { ScopeGuard, outletDate } from '../../assets/rules/scope.js';

test('a snapshot is current only in the same generation, token and outlet', () => {
  const guard = new ScopeGuard();
  assert.equal(guard.generation, 0);
  const snapshot = guard.capture('token-a', 'outlet-1');
  assert.deepEqual(snapshot, { generation: 0, token: 'token-a', outlet: 'outlet-1' });
  assert.equal(guard.current(snapshot, 'token-a', 'outlet-1'), true);
  assert.equal(guard.current(snapshot, 'token-b', 'outlet-1'), false, 'new session');
  assert.equal(guard.current(snapshot, 'token-a', 'outlet-2'), false, 'outlet changed without invalidate');
  assert.equal(guard.current(snapshot, 'token-a', undefined), false);

  guard.invalidate();
  assert.equal(guard.generation, 1);
  assert.equal(guard.current(snapshot, 'token-a', 'outlet-1'), false, 'same values after invalidate');
  assert.equal(guard.current(guard.capture('token-a', 'outlet-1'), 'token-a', 'outlet-1'), true);
});

test('guest snapshots compare their capability text and an empty outlet', () => {
  const guard = new ScopeGuard();
  const snapshot = guard.capture('table:abc', '');
  assert.equal(guard.current(snapshot, 'table:abc', ''), true);
  assert.equal(guard.current(snapshot, 'track:abc', ''), false);
});

test('outletDate gives the outlet calendar date', () => {
  const evening = new Date('2024-03-31T20:00:00Z');
  const cases = [
    ['Asia/Kolkata', '2024-04-01'],
    ['UTC', '2024-03-31'],
    ['', '2024-03-31'],
    [undefined, '2024-03-31'],
    [null, '2024-03-31'],
    ['America/Los_Angeles', '2024-03-31'],
    ['Asia/Kathmandu', '2024-04-01'],
    // A zone the platform does not know falls back to UTC instead of throwing.
    ['Mars/Olympus_Mons', '2024-03-31'],
    ['not a zone', '2024-03-31'],
  ];
  for (const [zone, date] of cases) assert.equal(outletDate(evening, zone), date, String(zone));
  assert.equal(outletDate(new Date('2024-01-05T00:00:00Z'), 'UTC'), '2024-01-05');
  assert.equal(outletDate(Date.UTC(1999, 11, 31, 23, 59), 'Asia/Tokyo'), '2000-01-01', 'a timestamp number');
});
