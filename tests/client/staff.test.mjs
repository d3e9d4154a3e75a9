import { test, describe } from 'node:test';
import assert from 'node:assert/strict';

import {
  STAFF_ROLES, isStaffOwner, staffAccount, canChangeStaff, staffChangeRequest, staffCreateBody,
  clearStaffCredential, staffListing, mergeStaffAccounts, confirmStaffWrite, staffOutletText,
  describeStaffWrite, staffReview,
} from '../../assets/rules/staff.js';

const owner = {
  user: { id: 'u_owner', name: 'Aarav', role: 'owner' },
  outlets: [{ id: 'o1', name: 'Indiranagar' }, { id: 'o2', name: 'Koramangala' }],
};
const account = (fields = {}) => ({
  id: 'u_cash', name: 'Rohan', email: 'rohan@x.example', role: 'cashier', active: true, outlet_ids: ['o1'], ...fields,
});
const ownCard = account({ id: 'u_owner', role: 'owner', outlet_ids: ['o1', 'o2'] });
const typed = (fields = {}) => ({
  name: 'Meera Pillai', email: 'meera@x.example', role: 'captain', password: 'fourteen chars', ...fields,
});

describe('staff account', () => {
  test('keeps only the allow-listed fields, frozen', () => {
    const record = staffAccount(account({ password_hash: 'x', sessions: 3 }));
    assert.deepEqual(Object.keys(record), ['id', 'name', 'email', 'role', 'active', 'outlet_ids']);
    assert.ok(Object.isFrozen(record) && Object.isFrozen(record.outlet_ids));
  });

  test('refuses a broken record', () => {
    for (const broken of [null, [], account({ id: '' }), account({ name: 3 }), account({ role: 'chef' }),
      account({ active: 'yes' }), account({ outlet_ids: [] }), account({ outlet_ids: ['o1', ''] }),
      account({ outlet_ids: 'o1' })]) {
      assert.throws(() => staffAccount(broken), { message: 'Staff metadata was incomplete. Refresh before making changes.' });
    }
  });

  test('owners change only accounts whose every outlet they run', () => {
    assert.equal(STAFF_ROLES.join(), 'owner,manager,cashier,captain,kitchen');
    assert.ok(isStaffOwner(owner));
    assert.ok(!isStaffOwner({ user: { role: 'manager' } }));
    assert.ok(canChangeStaff(owner, account({ outlet_ids: ['o1', 'o2'] })));
    assert.ok(!canChangeStaff(owner, account({ outlet_ids: ['o1', 'o3'] })));
    assert.ok(!canChangeStaff(owner, account({ outlet_ids: [] })));
    assert.ok(!canChangeStaff({ ...owner, user: { id: 'm', role: 'manager' } }, account()));
  });
});

describe('creation body', () => {
  const astral = (n) => '🍛'.repeat(n);
  const cases = [
    ['13-byte password', { password: 'thirteen char' }, 'The initial password must be 14–1024 bytes. It is not trimmed.'],
    ['14 ASCII characters', { password: 'fourteen chars' }, null],
    ['five 3-byte characters are 15 bytes', { password: 'अआइईउ' }, null],
    ['four 3-byte characters and a space are 13 bytes', { password: 'अआइई ' }, 'The initial password must be 14–1024 bytes. It is not trimmed.'],
    ['1025 bytes', { password: 'p'.repeat(1025) }, 'The initial password must be 14–1024 bytes. It is not trimmed.'],
    ['1024 bytes', { password: 'p'.repeat(1024) }, null],
    ['80 astral code points (160 UTF-16 units)', { name: astral(80) }, null],
    ['81 astral code points', { name: astral(81) }, 'Enter a name of 1–80 characters without control characters.'],
    ['tab in a name', { name: 'Meera\tPillai' }, 'Enter a name of 1–80 characters without control characters.'],
    ['blank name', { name: '   ' }, 'Enter a name of 1–80 characters without control characters.'],
    ['two at signs', { email: 'a@b@x.example' }, 'Enter a bare email address.'],
    ['a space', { email: 'me era@x.example' }, 'Enter a bare email address.'],
    ['angle brackets', { email: '<meera@x.example>' }, 'Enter a bare email address.'],
    ['nothing before the at sign', { email: '@x.example' }, 'Enter a bare email address.'],
    ['255 bytes', { email: `${'a'.repeat(245)}@x.example` }, 'Enter a bare email address.'],
    ['254 bytes', { email: `${'a'.repeat(244)}@x.example` }, null],
    ['unknown role', { role: 'waiter' }, 'Choose a supported staff role.'],
  ];
  for (const [name, fields, message] of cases) {
    test(name, () => {
      if (message) assert.throws(() => staffCreateBody(typed(fields)), { message });
      else assert.doesNotThrow(() => staffCreateBody(typed(fields)));
    });
  }

  test('trims the name and email, lower-cases the email and keeps the password as typed', () => {
    const body = staffCreateBody(typed({ name: '  Meera ', email: ' Meera@X.Example ', password: '  spaced secret  ' }));
    assert.deepEqual(body, { name: 'Meera', email: 'meera@x.example', role: 'captain', password: '  spaced secret  ' });
    clearStaffCredential({ kind: 'create', body });
    assert.equal(body.password, '');
    const change = { kind: 'role', body: Object.freeze({ role: 'manager' }) };
    assert.doesNotThrow(() => clearStaffCredential(change));
    assert.doesNotThrow(() => clearStaffCredential(null));
  });
});

describe('change request', () => {
  test('revoke, role and active carry the expected state', () => {
    const revoke = staffChangeRequest(owner, account({ id: 'u/1' }), 'revoke');
    assert.equal(revoke.method, 'POST');
    assert.equal(revoke.path, '/staff/u%2F1/sessions/revoke');
    assert.deepEqual(revoke.body, { expected_role: 'cashier', expected_active: true });
    assert.ok(Object.isFrozen(revoke.body));

    const role = staffChangeRequest(owner, account(), 'role', 'captain');
    assert.equal(role.method, 'PATCH');
    assert.equal(role.path, '/staff/u_cash');
    assert.equal(JSON.stringify(role.body),
      '{"expected_role":"cashier","expected_active":true,"role":"captain","permission_scope":"tenant"}');
    const active = staffChangeRequest(owner, account(), 'active', false);
    assert.equal(JSON.stringify(active.body),
      '{"expected_role":"cashier","expected_active":true,"active":false,"permission_scope":"tenant"}');
    assert.equal(active.target.id, 'u_cash');
  });

  test('outlet access', () => {
    const assign = staffChangeRequest(owner, account(), 'assign', 'o2');
    assert.equal(assign.path, '/staff/u_cash/memberships');
    assert.deepEqual(assign.body, { expected_role: 'cashier', expected_active: true, outlet_id: 'o2' });
    const remove = staffChangeRequest(owner, account({ outlet_ids: ['o1', 'o2'] }), 'unassign', 'o1');
    assert.equal(remove.path, '/staff/u_cash/memberships/remove');
  });

  const refusals = [
    ['an outlet the owner does not run', account({ outlet_ids: ['o1', 'o9'] }), 'revoke', undefined, 'Owner membership in every affected outlet is required.'],
    ['a broken record', account({ role: 'chef' }), 'revoke', undefined, 'Staff metadata was incomplete. Refresh before making changes.'],
    ['own demotion', ownCard, 'role', 'manager', 'Owners cannot demote themselves.'],
    ['own disable', ownCard, 'active', false, 'Owners cannot disable themselves.'],
    ['unknown role', account(), 'role', 'chef', 'Choose a supported staff role.'],
    ['active as text', account(), 'active', 'false', 'Choose an explicit active status.'],
    ['unknown action', account(), 'delete', undefined, 'Unsupported staff action.'],
    ['no outlet', account(), 'assign', '', 'Choose an outlet.'],
    ['own outlets', ownCard, 'unassign', 'o2', 'Owners are assigned to new outlets automatically; change your own outlets from another owner account.'],
    ['an outlet not run', account(), 'assign', 'o9', 'You can assign staff only to outlets you run.'],
    ['already assigned', account(), 'assign', 'o1', 'The account is already assigned to this outlet.'],
    ['disabled account', account({ active: false }), 'assign', 'o2', 'Enable the account before assigning another outlet.'],
    ['not assigned', account(), 'unassign', 'o2', 'The account is not assigned to this outlet.'],
    ['last outlet', account(), 'unassign', 'o1', 'An account must keep at least one outlet; disable it instead.'],
  ];
  for (const [name, target, action, value, message] of refusals) {
    test(`refuses ${name}`, () => assert.throws(() => staffChangeRequest(owner, target, action, value), { message }));
  }

  test('the own account may keep the owner role and revoke its sessions', () => {
    assert.doesNotThrow(() => staffChangeRequest(owner, ownCard, 'revoke'));
    assert.doesNotThrow(() => staffChangeRequest(owner, ownCard, 'role', 'owner'));
  });
});

describe('listing', () => {
  const page = (fields = {}) => ({
    outlet_id: 'o1', permission_scope: 'tenant', staff: [account()], next_after: '', ...fields,
  });
  const incomplete = 'Staff listing was incomplete. Refresh before making changes.';
  const mismatch = 'Staff listing did not match the selected outlet. Refresh before making changes.';
  const cases = [
    ['a complete page', page(), '', null],
    ['a further page', page({ next_after: 'c2' }), 'c1', null],
    ['a cursor equal to the one sent', page({ next_after: 'c1' }), 'c1', incomplete],
    ['another outlet', page({ outlet_id: 'o2' }), '', incomplete],
    ['an outlet scope', page({ permission_scope: 'outlet' }), '', incomplete],
    ['no cursor text', page({ next_after: null }), '', incomplete],
    ['no list', page({ staff: {} }), '', incomplete],
    ['a broken account', page({ staff: [account({ active: 1 })] }), '', incomplete],
    ['an account of another outlet', page({ staff: [account({ outlet_ids: ['o2'] })] }), '', mismatch],
  ];
  for (const [name, answer, cursor, message] of cases) {
    test(name, () => {
      if (message) assert.throws(() => staffListing(answer, 'o1', cursor), { message });
      else assert.equal(staffListing(answer, 'o1', cursor).accounts.length, 1);
    });
  }

  test('a further page merges by id in first-seen order', () => {
    const a = staffAccount(account({ id: 'a' }));
    const b = staffAccount(account({ id: 'b' }));
    const newerA = staffAccount(account({ id: 'a', role: 'captain' }));
    const c = staffAccount(account({ id: 'c' }));
    assert.deepEqual(mergeStaffAccounts([a, b], [newerA, c]).map((x) => `${x.id}:${x.role}`),
      ['a:captain', 'b:cashier', 'c:cashier']);
  });
});

describe('write confirmation', () => {
  const create = { kind: 'create', body: staffCreateBody(typed()) };
  const created = account({ id: 'u_new', name: 'Meera Pillai', email: 'meera@x.example', role: 'captain' });
  const role = { kind: 'role', ...staffChangeRequest(owner, account(), 'role', 'captain') };
  const revoke = { kind: 'revoke', ...staffChangeRequest(owner, account(), 'revoke') };
  const cases = [
    ['creation echoed', create, created, null],
    ['creation in two outlets', create, { ...created, outlet_ids: ['o1', 'o2'] }, 'Staff confirmation did not match this request. Refresh and review its outcome.'],
    ['creation disabled', create, { ...created, active: false }, 'Staff confirmation did not match this request. Refresh and review its outcome.'],
    ['creation with another email', create, { ...created, email: 'Meera@x.example' }, 'Staff confirmation did not match this request. Refresh and review its outcome.'],
    ['creation answered {}', create, {}, 'Staff confirmation was incomplete. Refresh and review the pending staff action.'],
    ['role echoed', role, account({ role: 'captain' }), null],
    ['role not applied', role, account(), 'Staff confirmation did not match this request. Refresh and review its outcome.'],
    ['role for another id', role, account({ id: 'u_x', role: 'captain' }), 'Staff confirmation did not match this request. Refresh and review its outcome.'],
    ['revocation counted', revoke, { id: 'u_cash', revoked_sessions: 0 }, null],
    ['revocation negative', revoke, { id: 'u_cash', revoked_sessions: -1 }, 'Session revocation confirmation was incomplete. Refresh and review the pending staff action.'],
    ['revocation of another id', revoke, { id: 'u_x', revoked_sessions: 1 }, 'Session revocation confirmation was incomplete. Refresh and review the pending staff action.'],
    ['revocation as text', revoke, { id: 'u_cash', revoked_sessions: '2' }, 'Session revocation confirmation was incomplete. Refresh and review the pending staff action.'],
  ];
  for (const [name, pending, answer, message] of cases) {
    test(name, () => {
      if (message) assert.throws(() => confirmStaffWrite(pending, answer, 'o1'), { message });
      else assert.doesNotThrow(() => confirmStaffWrite(pending, answer, 'o1'));
    });
  }
});

describe('review', () => {
  const settled = { accounts: [], nextAfter: '', loaded: true, loading: false, needsRefresh: false };
  const create = { kind: 'create', body: staffCreateBody(typed()), reviewed: true };
  const role = { kind: 'role', ...staffChangeRequest(owner, account(), 'role', 'captain'), reviewed: true };

  test('a lost creation may be retried only when a whole listing lacks its email', () => {
    assert.ok(staffReview(create, settled).canRetry);
    const listed = staffReview(create, { ...settled, accounts: [staffAccount(account({ email: 'meera@x.example' }))] });
    assert.ok(!listed.canRetry && listed.canClear && listed.listed);
    assert.ok(!staffReview(create, { ...settled, nextAfter: 'c2' }).canRetry);
    const stale = staffReview({ ...create, reviewed: false }, settled);
    assert.ok(!stale.canRetry && !stale.canClear);
    assert.ok(!staffReview(create, { ...settled, needsRefresh: true }).canClear);
    assert.ok(!staffReview(create, { ...settled, loading: true }).canClear);
  });

  test('a lost change may be retried only while the account still has the expected state', () => {
    const as = (fields) => ({ ...settled, accounts: [staffAccount(account(fields))] });
    assert.ok(staffReview(role, as({})).canRetry);
    const moved = staffReview(role, as({ role: 'manager' }));
    assert.ok(!moved.canRetry && moved.canClear);
    assert.ok(!staffReview(role, as({ active: false })).canRetry);
    assert.ok(!staffReview(role, settled).canRetry);
  });

  test('descriptions and outlets', () => {
    assert.equal(staffOutletText(owner, ['o1', 'o9']), 'Indiranagar (o1), o9 (outside your assigned outlets)');
    assert.equal(describeStaffWrite(create, owner, 'o1'), 'Create active captain in Indiranagar (o1)');
    assert.equal(describeStaffWrite(role, owner, 'o1'), 'Role cashier → captain');
    const active = { kind: 'active', ...staffChangeRequest(owner, account(), 'active', false) };
    assert.equal(describeStaffWrite(active, owner, 'o1'), 'Active → Disabled');
    const revoke = { kind: 'revoke', ...staffChangeRequest(owner, account(), 'revoke') };
    assert.equal(describeStaffWrite(revoke, owner, 'o1'), 'Revoke all sessions');
    const assign = { kind: 'assign', ...staffChangeRequest(owner, account(), 'assign', 'o2') };
    assert.equal(describeStaffWrite(assign, owner, 'o1'), 'Give access to Koramangala (o2)');
    const unassign = { kind: 'unassign', ...staffChangeRequest(owner, account({ outlet_ids: ['o1', 'o2'] }), 'unassign', 'o2') };
    assert.equal(describeStaffWrite(unassign, owner, 'o1'), 'Remove access to Koramangala (o2)');
  });
});
