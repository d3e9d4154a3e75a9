// Staff administration from the settings view: creating a cashier who then
// signs in, role changes and disabling that end sessions, the owner's own
// revocation, and the review of staff writes whose answers were lost.
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import {
  ENGINES, startStack, stopStack, withPage, signIn, waitForFrame, saveArtifacts, WORKSPACE, toastSays,
} from './support/fixture.mjs';
import { assertAccessible } from './support/axe.mjs';

const OUTLET = 'out_indiranagar';
const NEW_PASSWORD = ' tandoor night 24 ';

async function openStaff(page) {
  await signIn(page, 'owner');
  await waitForFrame(page);
  await page.click('#nav-settings');
  await page.waitForSelector('#settings-staff [data-staff-id="usr_owner"]');
  await page.waitForSelector('#staff-add:not([disabled])');
}

const card = (id) => `#settings-staff [data-staff-id="${id}"]`;

async function cardText(page, id) {
  return page.evaluate((selector) => document.querySelector(selector)?.textContent ?? '', card(id));
}

async function createAccount(page, { name, email, role, password }) {
  await page.click('#staff-add');
  await page.fill('#staff-name', name);
  await page.fill('#staff-email', email);
  await page.selectOption('#staff-role', role);
  await page.fill('#staff-password', password);
  await page.click('#staff-create-submit');
}

async function changeRole(page, id, role) {
  await page.click(`${card(id)} .staff-role`);
  await page.selectOption('#staff-new-role', role);
  await page.click('#staff-change-confirm');
}

// Accounts of the first outlet, read straight from the edge.
async function listed(stack, owner) {
  const { staff } = await stack.edge.call('/staff?limit=100', { token: owner, outlet: OUTLET });
  return staff;
}

async function sessionEnded(stack, token) {
  await assert.rejects(stack.edge.call('/session', { token }), /401/);
}

// Nothing of a typed password stays in the page once its request is over.
async function passwordNowhere(page, password) {
  const found = await page.evaluate((secret) => {
    const values = [...document.querySelectorAll('input')].map((input) => input.value);
    return document.documentElement.outerHTML.includes(secret) || values.some((value) => value.includes(secret));
  }, password.trim());
  assert.equal(found, false);
}

// Nor in what the edge, the host or the window's driver printed.
function outputsClean(stack, password) {
  for (const output of [stack.edge.output(), stack.host.output?.(), stack.window?.output?.()]) {
    assert.equal((output ?? '').includes(password.trim()), false);
  }
}

async function staffLogin(stack, email, password) {
  return stack.edge.call('/auth/login', { method: 'POST', body: { tenant_slug: WORKSPACE, email, password } });
}

for (const engine of ENGINES) {
  describe(engine, () => {
    let stack;
    let owner;
    before(async () => {
      stack = await startStack({ engine });
      owner = (await stack.edge.login('owner')).token;
    });
    after(() => stopStack(stack));
    afterEach(() => stack.edge.clearFaults());

    test('the owner creates a cashier who then signs in', (t) => withPage(t, stack, '/pos', async (page) => {
      await openStaff(page);
      await createAccount(page, { name: 'Meera Pillai', email: 'Meera@Demo.Example', role: 'cashier', password: NEW_PASSWORD });
      await toastSays(page, 'Staff account created');
      await page.waitForSelector('#staff-add:not([disabled])');
      const created = (await listed(stack, owner)).find((account) => account.email === 'meera@demo.example');
      assert.equal(created.role, 'cashier');
      assert.deepEqual(created.outlet_ids, [OUTLET]);
      assert.match(await cardText(page, created.id), /Meera Pillai.*Cashier.*Active.*meera@demo\.example/);
      await passwordNowhere(page, NEW_PASSWORD);
      outputsClean(stack, NEW_PASSWORD);
      await page.evaluate((selector) => document.querySelector(selector).scrollIntoView({ block: 'center' }), card(created.id));
      await saveArtifacts('staff-created', page);
      await assertAccessible(page, 'staff created');

      // A refusal of a bad form keeps the dialog and sends nothing.
      await page.click('#staff-add');
      await page.fill('#staff-name', 'Short Password');
      await page.fill('#staff-email', 'short@demo.example');
      await page.fill('#staff-password', 'only 13 bytes');
      await page.click('#staff-create-submit');
      await page.waitForFunction(() => document.querySelector('.modal .form-error')?.textContent
        === 'The initial password must be 14–1024 bytes. It is not trimmed.');
      await page.click('.modal-close');
      assert.equal((await listed(stack, owner)).some((account) => account.email === 'short@demo.example'), false);
    }));

    test('the new cashier signs in with the password as typed', (t) => withPage(t, stack, '/pos', async (page) => {
      await page.fill('#login-tenant', WORKSPACE);
      await page.fill('#login-email', 'meera@demo.example');
      await page.fill('#login-password', NEW_PASSWORD);
      await page.click('#login-submit');
      await waitForFrame(page);
      assert.match(await page.textContent('.frame'), /Meera Pillai/);
    }));

    test('a role change ends the old session; disabling and enabling follow', (t) => withPage(t, stack, '/pos', async (page) => {
      const captain = (await stack.edge.login('captain')).token;
      await openStaff(page);
      await changeRole(page, 'usr_captain', 'manager');
      await toastSays(page, 'Staff permissions updated; affected sessions revoked');
      await page.waitForFunction((selector) => /Manager/.test(document.querySelector(selector)?.textContent ?? ''),
        card('usr_captain'));
      await sessionEnded(stack, captain);

      const kitchen = (await stack.edge.login('kitchen')).token;
      await page.waitForSelector(`${card('usr_kitchen')} .staff-active:not([disabled])`);
      await page.click(`${card('usr_kitchen')} .staff-active`);
      assert.equal(await page.textContent('.modal-title'), 'Disable staff account?');
      await page.click('#staff-change-confirm');
      await toastSays(page, 'Staff permissions updated; affected sessions revoked');
      await page.waitForFunction((selector) => /Disabled/.test(document.querySelector(selector)?.textContent ?? ''),
        card('usr_kitchen'));
      await sessionEnded(stack, kitchen);
      await assert.rejects(stack.edge.login('kitchen'), /401/);

      await page.waitForSelector(`${card('usr_kitchen')} .staff-active:not([disabled])`);
      await page.click(`${card('usr_kitchen')} .staff-active`);
      assert.equal(await page.textContent('.modal-title'), 'Enable staff account?');
      await page.click('#staff-change-confirm');
      await toastSays(page, 'Staff permissions updated; affected sessions revoked');
      await page.waitForFunction((selector) => /Active/.test(document.querySelector(selector)?.textContent ?? ''),
        card('usr_kitchen'));
      assert.ok((await stack.edge.login('kitchen')).token);
    }));

    test('a lost creation is reviewed and retried into exactly one account', (t) => withPage(t, stack, '/pos', async (page) => {
      await openStaff(page);
      // The edge fails before creating anything, so the outcome is unknown to the page.
      await stack.edge.fault({ method: 'POST', path_prefix: '/api/v1/staff', action: 'status', status: 503 });
      const password = 'lost answer password 1';
      await createAccount(page, { name: 'Dev Rao', email: 'dev@demo.example', role: 'captain', password });
      await page.waitForFunction(() => /The staff action may already have completed/.test(document.getElementById('staff-error')?.textContent ?? ''));
      await page.waitForFunction(() => /A staff action is awaiting confirmation/.test(document.querySelector('.frame')?.textContent ?? ''));
      assert.equal(await page.isEnabled('#staff-add'), false);

      await page.click('#staff-review-open');
      await page.waitForSelector('#staff-review-retry:not([disabled])');
      assert.equal(await page.textContent('#staff-review-listing'), 'No matching account appears in the refreshed selected-outlet list.');
      await saveArtifacts('staff-review', page);
      await page.click('#staff-review-retry');
      await toastSays(page, 'Staff account created');
      const accounts = (await listed(stack, owner)).filter((account) => account.email === 'dev@demo.example');
      assert.equal(accounts.length, 1);
      assert.ok((await staffLogin(stack, 'dev@demo.example', password)).token);
      await passwordNowhere(page, password);
      outputsClean(stack, password);
    }));

    test('a creation that took effect can only be cleared', (t) => withPage(t, stack, '/pos', async (page) => {
      await openStaff(page);
      await stack.edge.fault({ method: 'POST', path_prefix: '/api/v1/staff', action: 'drop_after_commit' });
      await createAccount(page, { name: 'Isha Sen', email: 'isha@demo.example', role: 'kitchen', password: 'committed password 22' });
      await page.waitForSelector('#staff-review-open:not([disabled])');
      await page.click('#staff-review-open');
      await page.waitForSelector('#staff-review-clear:not([disabled])');
      assert.equal(await page.isEnabled('#staff-review-retry'), false);
      assert.match(await page.textContent('.staff-review'), /An account with this email exists/);
      await page.click('#staff-review-clear');
      await toastSays(page, 'Pending staff action cleared after review. No further change was sent.');
      await page.waitForSelector('#staff-add:not([disabled])');
      assert.equal((await listed(stack, owner)).filter((account) => account.email === 'isha@demo.example').length, 1);
    }));

    test('a lost role change whose listing shows another role can only be cleared', (t) => withPage(t, stack, '/pos', async (page) => {
      await openStaff(page);
      await stack.edge.fault({ method: 'PATCH', path_prefix: '/api/v1/staff/usr_cashier', action: 'drop_after_commit' });
      await changeRole(page, 'usr_cashier', 'captain');
      await page.waitForSelector('#staff-review-open:not([disabled])');
      await page.click('#staff-review-open');
      await page.waitForSelector('#staff-review-clear:not([disabled])');
      assert.equal(await page.isEnabled('#staff-review-retry'), false);
      assert.match(await page.textContent('.staff-review'), /Role cashier → captain/);
      assert.match(await page.textContent('.staff-review'), /Current role or active state differs from the original expectation/);
      await page.click('#staff-review-clear');
      await toastSays(page, 'Pending staff action cleared after review. No further change was sent.');
    }));

    test('switching outlets while a staff write is pending opens the review', (t) => withPage(t, stack, '/pos', async (page) => {
      await openStaff(page);
      await stack.edge.fault({ method: 'POST', path_prefix: '/api/v1/staff/usr_manager/sessions/revoke', action: 'status', status: 503 });
      await page.click(`${card('usr_manager')} .staff-revoke`);
      await page.click('#staff-change-confirm');
      await page.waitForSelector('#staff-review-open:not([disabled])');
      await page.selectOption('#outlet-picker', 'out_koramangala');
      await toastSays(page, 'Review the pending staff action before changing outlets');
      await page.waitForSelector('#staff-review-retry:not([disabled])');
      assert.equal(await page.inputValue('#outlet-picker'), OUTLET);
      assert.match(await page.textContent('.staff-review'), /Revoke all sessions/);
      await page.click('#staff-review-retry');
      await toastSays(page, 'Sessions revoked: 0. Active staff can sign in again.');
    }));

    test('going back in history drops a pending staff write with the workspace warning', (t) => withPage(t, stack, '/pos', async (page) => {
      await openStaff(page);
      // An entry to go back to without leaving the page.
      await page.evaluate(() => history.pushState(null, '', location.pathname));
      await stack.edge.fault({ method: 'POST', path_prefix: '/api/v1/staff/usr_manager/sessions/revoke', action: 'status', status: 503 });
      await page.click(`${card('usr_manager')} .staff-revoke`);
      await page.click('#staff-change-confirm');
      await page.waitForSelector('#staff-review-open:not([disabled])');
      await page.evaluate(() => history.back());
      const warning = 'A staff action may already have completed. Its private details were cleared when the workspace changed. Sign in to the original outlet and review staff before submitting another change.';
      await page.waitForFunction((text) => document.body.textContent.includes(text), warning);
      assert.equal(await page.evaluate(() => Boolean(document.getElementById('staff-review-open'))), false);
    }));

    test('the owner revokes the own sessions and is signed out', (t) => withPage(t, stack, '/pos', async (page) => {
      await openStaff(page);
      assert.equal(await page.isEnabled(`${card('usr_owner')} .staff-role`), false);
      assert.equal(await page.isEnabled(`${card('usr_owner')} .staff-active`), false);
      await page.click(`${card('usr_owner')} .staff-revoke`);
      assert.match(await page.textContent('.modal'), /This is your account/);
      await page.click('#staff-change-confirm');
      await page.waitForFunction(() => document.getElementById('login-error')?.textContent
        === 'Your sessions were revoked. Sign in again to continue.');
      await sessionEnded(stack, owner);
      owner = (await stack.edge.login('owner')).token;
    }));
  });
}
