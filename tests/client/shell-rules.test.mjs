import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  navEntries, isCompactNav, navExpandedFrom, pollSkipReason, workspaceFromQuery, connectionView,
  viewTitle,
} from '../../assets/app/ground/rules.js';

const views = (entries) => entries.map((entry) => entry.view);
const supportsOnly = (...names) => (name) => names.includes(name);

test('the pos surface lists the optional entries by role and authority', () => {
  assert.deepEqual(views(navEntries({ role: 'owner', mode: 'pos' })),
    ['counter', 'tables', 'orders', 'kitchen', 'inventory', 'insights', 'report', 'settings']);
  assert.deepEqual(views(navEntries({ role: 'cashier', mode: 'pos' })),
    ['counter', 'tables', 'orders', 'kitchen', 'inventory', 'report']);
  // Replicated: no insights; cash shifts and supplies only where advertised.
  assert.deepEqual(views(navEntries({ role: 'manager', mode: 'pos', ha: true, supports: supportsOnly('cash_shifts') })),
    ['counter', 'tables', 'orders', 'kitchen', 'report', 'cash', 'settings']);
  assert.deepEqual(views(navEntries({ role: 'captain', mode: 'pos', ha: true, supports: supportsOnly('cash_shifts', 'inventory') })),
    ['counter', 'tables', 'orders', 'kitchen', 'inventory', 'report']);
});

test('report and workspace entries are disabled where the authority lacks them', () => {
  const entries = navEntries({ role: 'owner', mode: 'pos', ha: true, supports: supportsOnly('reports') });
  const byView = Object.fromEntries(entries.map((entry) => [entry.view, entry]));
  assert.equal(byView.report.disabled, false);
  assert.equal(byView.settings.disabled, true);
  assert.equal(byView.settings.label, 'Workspace');
  assert.equal(navEntries({ role: 'owner', mode: 'pos' }).every((entry) => !entry.disabled), true);
});

test('the captain surface has its own order and labels', () => {
  const entries = navEntries({ role: 'owner', mode: 'captain' });
  assert.deepEqual(views(entries), ['tables', 'counter', 'orders', 'kitchen', 'inventory']);
  assert.deepEqual(entries.map((entry) => entry.label),
    ['Tables', 'Take an order', 'Live orders', 'Kitchen queue', 'Supplies']);
  assert.equal(viewTitle('counter', 'captain'), 'Table service');
  assert.equal(viewTitle('counter', 'pos'), 'Counter');
  assert.equal(viewTitle('kitchen', 'kitchen'), 'Kitchen display');
});

test('a kitchen user gets two entries and the compact layout', () => {
  const entries = navEntries({ role: 'kitchen', mode: 'kitchen' });
  assert.deepEqual(entries.map((entry) => entry.label), ['Kitchen queue', 'Supplies']);
  assert.equal(isCompactNav(entries), true);
  const noInventory = navEntries({ role: 'kitchen', mode: 'kitchen', ha: true, supports: () => false });
  assert.deepEqual(views(noInventory), ['kitchen']);
  assert.equal(isCompactNav(navEntries({ role: 'cashier', mode: 'pos' })), false);
});

test('the stored navigation preference expands only on "1"', () => {
  assert.equal(navExpandedFrom('1'), true);
  for (const stored of ['0', null, undefined, 'true', '']) assert.equal(navExpandedFrom(stored), false);
});

test('the poll skips while something must not be disturbed', () => {
  const calm = { hidden: false, sending: false, mutation: false, dialogOpen: false, hasSession: true, view: 'counter', focusedTag: 'BUTTON' };
  assert.equal(pollSkipReason(calm), '');
  const cases = [
    [{ hidden: true }, 'hidden'],
    [{ sending: true }, 'sending'],
    [{ mutation: true }, 'mutation'],
    [{ dialogOpen: true }, 'dialog'],
    [{ view: 'report' }, 'view'],
    [{ view: 'cash' }, 'view'],
    [{ view: 'settings' }, 'view'],
    [{ focusedTag: 'INPUT' }, 'typing'],
    [{ focusedTag: 'textarea' }, 'typing'],
    [{ focusedTag: 'SELECT' }, 'typing'],
  ];
  for (const [change, reason] of cases) assert.equal(pollSkipReason({ ...calm, ...change }), reason, JSON.stringify(change));
  // Without a session the quiet views do not apply (a tracking page polls).
  assert.equal(pollSkipReason({ ...calm, hasSession: false, view: 'settings' }), '');
});

test('the workspace query pre-fills only a valid lower-case address', () => {
  const cases = [
    ['?workspace=cafe-1', 'cafe-1'],
    ['?workspace=Cafe', ''],
    ['?workspace=a', ''],
    ['?workspace=-cafe', ''],
    ['?workspace=cafe%20bar', ''],
    [`?workspace=${'a'.repeat(63)}`, 'a'.repeat(63)],
    [`?workspace=${'a'.repeat(64)}`, ''],
    ['', ''],
    ['?other=1', ''],
  ];
  for (const [search, value] of cases) assert.equal(workspaceFromQuery(search), value, search);
});

test('connection texts on a single edge and in the replicated mode', () => {
  const single = (edge, edgeAtText = '') => connectionView({ ha: false, edge, edgeAtText, online: true });
  assert.equal(single('online', '10:15:00').text, 'Outlet API connected');
  assert.equal(single('online', '10:15:00').title,
    'API last reached 10:15:00. Internet availability is separate from outlet API reachability.');
  assert.equal(single('unreachable').text, 'Outlet API unreachable');
  assert.equal(single('unknown').text, 'Checking outlet API');
  assert.equal(single('unknown').title, 'Outlet API connection has not yet been verified.');
  assert.equal(single('online').banner, '');
  assert.equal(single('online').hint, ' · Network available');
  assert.equal(connectionView({ ha: false, edge: 'online', online: false }).hint, ' · Browser reports offline');

  const replicated = (phase) => connectionView({ ha: true, phase, edge: 'online', online: true });
  assert.equal(replicated('connected').text, 'Outlet majority connected');
  assert.equal(replicated('connected').banner, '');
  assert.equal(replicated('no_quorum').text, 'No reachable outlet majority');
  assert.match(replicated('no_quorum').banner, /^Billing paused on this device: it cannot reach a majority/);
  assert.equal(replicated('unknown').text, 'Checking outlet authority');
  assert.equal(replicated('unknown').banner, '');
});
