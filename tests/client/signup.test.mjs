import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  FieldError, slugify, validSlug, validPhone, validEmail, signupBody, codeBody, verificationToken, maskEmail,
  tablesPlan, staffBody, nextStep, platformSignupModel, fieldInputId, TIMEZONES, STATUS_LABELS,
} from '../../assets/rules/signup.js';

const form = Object.freeze({
  email: '  Asha@Dosa.Example ', workspace_slug: ' Dosa-House ', timezone: 'Asia/Kolkata', phone: ' +91 98765 43210 ',
  password: ' fourteen chars', password_confirmation: ' fourteen chars', restaurant_name: '  Dosa \n House ',
  outlet_name: 'Koramangala', city: 'Bengaluru', owner_name: 'Asha  Rao', website: '',
});

function fieldError(fn) {
  try {
    fn();
  } catch (error) {
    assert.ok(error instanceof FieldError, `expected a FieldError, got ${error}`);
    return [error.field, error.message];
  }
  assert.fail('no error thrown');
}

test('a restaurant name suggests an address, or nothing when too short', () => {
  const cases = [
    ['Café Dosa & Co.', 'cafe-dosa-and-co'],
    ['D', ''],
    ['  --Dosa   House--  ', 'dosa-house'],
    ['Ünïcödé Kitchen', 'unicode-kitchen'],
    ['ದೋಸೆ', ''],
    ['a'.repeat(62) + ' b', 'a'.repeat(62)],
    [`${'x'.repeat(70)}`, 'x'.repeat(63)],
  ];
  for (const [name, slug] of cases) assert.equal(slugify(name), slug, name);
});

test('workspace addresses: reserved words, hyphens and length', () => {
  const cases = [
    ['admin', false], ['tabrix', false], ['tabrix-demo', false], ['a-b', true], ['a--b', false], ['ab-', false],
    ['-ab', false], ['a', false], ['ab', true], ['a'.repeat(63), true], ['a'.repeat(64), false], ['Dosa', false],
    ['dosa_house', false], ['42', true],
  ];
  for (const [slug, valid] of cases) assert.equal(validSlug(slug), valid, slug);
});

test('phone numbers count their digits', () => {
  const cases = [
    ['123456', false], ['+91 (98765) 43210', true], ['9876543210', true], ['1234567890123456', false],
    ['+123456789012345', true], ['98765-43210', true], ['98765 43210 ext 2', false], ['91+9876543210', false],
    ['   9876543   ', true], ['+++9876543210', false],
  ];
  for (const [phone, valid] of cases) assert.equal(validPhone(phone), valid, phone);
});

test('email addresses', () => {
  const cases = [
    ['asha@dosa.example', true], ['asha@localhost', false], ['a b@dosa.example', false], ['asha@@dosa.example', false],
    [`${'a'.repeat(246)}@dosa.in`, true], [`${'a'.repeat(247)}@dosa.in`, false], ['<asha>@dosa.example', false],
  ];
  for (const [email, valid] of cases) assert.equal(validEmail(email), valid, email);
});

test('the sign-up body is trimmed, squashed and lower-cased, and the confirmation stays behind', () => {
  const body = signupBody(form);
  assert.deepEqual(body, {
    email: 'asha@dosa.example', workspace_slug: 'dosa-house', timezone: 'Asia/Kolkata', phone: '+91 98765 43210',
    password: ' fourteen chars', restaurant_name: 'Dosa House', outlet_name: 'Koramangala', city: 'Bengaluru',
    owner_name: 'Asha Rao', website: '',
  });
  assert.ok(Object.isFrozen(body));
  assert.equal(signupBody({ ...form, website: 'https://spam.example' }).website, 'https://spam.example');
  assert.equal(TIMEZONES[0].value, 'Asia/Kolkata');
});

test('the sign-up body names the first failing field in the form order', () => {
  const cases = [
    [{ email: 'nope' }, 'email', 'Enter a valid email address'],
    [{ workspace_slug: 'admin' }, 'workspace_slug',
      'Workspace address must be 2 to 63 lowercase letters, digits or single hyphens, and not a reserved word'],
    [{ timezone: 'Asia/Tokyo' }, 'timezone', 'Choose a time zone'],
    [{ phone: '12345' }, 'phone', 'Enter a valid phone number'],
    [{ password: 'short', password_confirmation: 'short' }, 'password', 'Password must be at least 14 characters'],
    [{ password: 'x'.repeat(1025), password_confirmation: 'x'.repeat(1025) }, 'password',
      'Password must be at least 14 characters'],
    [{ password_confirmation: 'something else!' }, 'password_confirmation', 'Passwords do not match'],
    [{ restaurant_name: ' D ' }, 'restaurant_name', 'Restaurant name must be 2 to 80 characters'],
    [{ restaurant_name: 'Dosa\u0000House' }, 'restaurant_name', 'Restaurant name must be 2 to 80 characters'],
    [{ outlet_name: '   ' }, 'outlet_name', 'Outlet name must be 1 to 80 characters'],
    [{ city: 'c'.repeat(81) }, 'city', 'City must be 2 to 80 characters'],
    [{ owner_name: 'A' }, 'owner_name', 'Your name must be 2 to 80 characters'],
    [{ email: 'nope', phone: '1' }, 'email', 'Enter a valid email address'],
  ];
  for (const [change, field, message] of cases) {
    assert.deepEqual(fieldError(() => signupBody({ ...form, ...change })), [field, message], JSON.stringify(change));
  }
  // 80 code points of a four-byte character are 160 UTF-16 units and still fit.
  assert.equal(signupBody({ ...form, city: '🍛'.repeat(80) }).city, '🍛'.repeat(80));
  assert.equal(fieldInputId('password_confirmation'), 'signup-password-confirmation');
});

test('a typed code loses its spaces; five digits or a missing sign-up are refused', () => {
  const id = 'sgn_0123456789abcdef';
  assert.deepEqual(codeBody(id, ' 123 456 '), { signup_id: id, code: '123456' });
  assert.deepEqual(fieldError(() => codeBody(id, '12345')), ['code', 'Enter the 6-digit code from the email']);
  assert.deepEqual(fieldError(() => codeBody(id, '12345a')), ['code', 'Enter the 6-digit code from the email']);
  assert.deepEqual(fieldError(() => codeBody('short', '123456')), ['code', 'Start the sign-up again']);
  assert.deepEqual(fieldError(() => codeBody(undefined, '123456')), ['code', 'Start the sign-up again']);
});

test('the link token comes from the fragment only when well formed', () => {
  const token = 'A'.repeat(43);
  assert.equal(verificationToken(`#token=${token}`), token);
  assert.equal(verificationToken(`#x=1&token=${token}`), token);
  assert.equal(verificationToken(`#token=${'A'.repeat(31)}`), '');
  assert.equal(verificationToken(`#token=${'A'.repeat(129)}`), '');
  assert.equal(verificationToken(`#token=${'A'.repeat(40)}%2F`), '');
  assert.equal(verificationToken(''), '');
});

test('masked emails keep the first letter and at most six dots', () => {
  const cases = [
    ['asha.rao@dosa.example', 'a••••••@dosa.example'],
    ['ab@dosa.example', 'a•@dosa.example'],
    ['a@dosa.example', 'a•@dosa.example'],
    ['@dosa.example', ''],
    ['asha@', ''],
    ['asha', ''],
  ];
  for (const [email, masked] of cases) assert.equal(maskEmail(email), masked, email);
});

test('table plans continue the numbering and stay within bounds', () => {
  const plan = tablesPlan(8, 4, 6);
  assert.deepEqual(plan.map((t) => t.number), [6, 7, 8, 9, 10, 11, 12, 13]);
  assert.deepEqual(plan[0], { number: 6, label: 'Table 6', seats: 4 });
  assert.equal(tablesPlan('3', '2').length, 3);
  assert.equal(tablesPlan(100, 50, 9900).at(-1).number, 9999);
  const cases = [
    [[0, 4], ['table_count', 'Create between 1 and 100 tables']],
    [[101, 4], ['table_count', 'Create between 1 and 100 tables']],
    [[2.5, 4], ['table_count', 'Create between 1 and 100 tables']],
    [['', 4], ['table_count', 'Create between 1 and 100 tables']],
    [[8, 0], ['table_seats', 'Seats must be from 1 to 50']],
    [[8, 51], ['table_seats', 'Seats must be from 1 to 50']],
    [[8, 4, 9993], ['table_count', 'Table numbers must stay between 1 and 9999']],
    [[8, 4, 0], ['table_count', 'Table numbers must stay between 1 and 9999']],
  ];
  for (const [args, expected] of cases) assert.deepEqual(fieldError(() => tablesPlan(...args)), expected, String(args));
});

test('staff bodies of the first-run setup', () => {
  assert.deepEqual(staffBody({ name: ' Ravi  Kumar ', email: ' Ravi@Dosa.Example', role: 'cashier', password: 'p'.repeat(14) }),
    { name: 'Ravi Kumar', email: 'ravi@dosa.example', role: 'cashier', password: 'p'.repeat(14) });
  const good = { name: 'Ravi', email: 'ravi@dosa.example', role: 'cashier', password: 'p'.repeat(14) };
  const cases = [
    [{ email: 'ravi' }, 'Enter the staff member’s email'],
    [{ role: 'owner' }, 'Choose a role'],
    [{ password: 'p'.repeat(13) }, 'Temporary password must be at least 14 characters'],
    [{ name: '  ' }, 'Name must be 1 to 80 characters'],
    [{ name: 'n'.repeat(81) }, 'Name must be 1 to 80 characters'],
  ];
  for (const [change, message] of cases) assert.equal(fieldError(() => staffBody({ ...good, ...change }))[1], message);
});

test('setup steps run forward and the last stays last', () => {
  assert.deepEqual(['menu', 'tables', 'staff', 'done'].map(nextStep), ['tables', 'staff', 'done', 'done']);
});

test('the console listing: actions per status, counts, and whole-listing failures', () => {
  const workspace = (status, extra = {}) => ({ tenant_id: `t-${status}`, slug: 's', name: 'N', status, outlets: 2, ...extra });
  const model = platformSignupModel({
    workspaces: [workspace('active'), workspace('pending_approval'), workspace('suspended', { outlets: '3' })],
    pending_verification: [{ id: 'p1', slug: 'x', restaurant_name: 'X', email: 'x@y.z', city: 'C', expires_at: 'T' }],
  });
  assert.deepEqual(model.workspaces.map((w) => w.actions), [['suspend'], ['approve', 'suspend'], ['approve']]);
  assert.deepEqual(model.counts, { active: 1, pending_approval: 1, suspended: 1 });
  assert.equal(model.workspaces[2].outlets, 0, 'a non-integer outlet count shows 0');
  assert.equal(model.workspaces[0].ownerEmail, '');
  assert.deepEqual(model.pending[0], { id: 'p1', slug: 'x', restaurant: 'X', email: 'x@y.z', city: 'C', expiresAt: 'T' });
  assert.ok(Object.isFrozen(model.workspaces[0]));
  assert.equal(STATUS_LABELS.pending_approval, 'Awaiting approval');

  assert.throws(() => platformSignupModel({ workspaces: [] }), { message: 'Sign-up listing is incomplete' });
  assert.throws(() => platformSignupModel({ workspaces: [workspace('closed')], pending_verification: [] }),
    { message: 'Sign-up listing contains an invalid workspace' });
  assert.throws(() => platformSignupModel({ workspaces: [{ status: 'active' }], pending_verification: [] }),
    { message: 'Sign-up listing contains an invalid workspace' });
});
