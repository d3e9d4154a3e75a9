// Restaurants sign themselves up on the edge's public origin, as a guest's
// browser reaches it: the form, the emailed code or link (read from the
// edge's mail folder), the first-run setup and the first order at the
// counter; the platform operator's console; the owner's administration page.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFile, mkdir, readFile, readdir, rm } from 'node:fs/promises';
import path from 'node:path';
import {
  ENGINES, ROOT, ARTIFACTS, DEMO_PASSWORD, startEdge, startHost, launchBrowser, saveArtifacts, startStack, stopStack, withPage,
  waitForFrame, withBrowserPage,
} from './support/fixture.mjs';

const PASSWORD = 'a long owner password';

function openPage(browser, url, t, body) {
  return withBrowserPage(t, browser, url, body, {
    context: { viewport: { width: 1280, height: 900 } },
    prepare: (page) => page.on('dialog', (d) => { page.consoleLog.push(`[dialog] ${d.message()}`); d.accept(); }),
  });
}

async function mailFiles(edge) {
  const names = await readdir(path.join(edge.dataDir, 'mail')).catch(() => []);
  return names.filter((n) => n.endsWith('.eml')).sort();
}

// The newest verification email: its text, code and link.
async function lastMail(edge) {
  const names = await mailFiles(edge);
  assert.ok(names.length > 0, 'no verification email was written');
  const text = await readFile(path.join(edge.dataDir, 'mail', names.at(-1)), 'utf8');
  return { name: names.at(-1), text, code: text.match(/code is (\d{6})/)?.[1], link: text.match(/(http\S+#token=\S+)/)?.[1] };
}

async function operator(edge) {
  const session = await edge.call('/auth/login', {
    method: 'POST', body: { tenant_slug: 'platform', email: 'operator@tabrix.example', password: DEMO_PASSWORD },
  });
  return (apiPath, options = {}) => edge.call(apiPath, { token: session.token, outlet: session.outlets[0].id, ...options });
}

async function setPolicy(edge, open, requireApproval = false) {
  await (await operator(edge))('/platform/signup-settings', {
    method: 'PATCH', body: { open, require_approval: requireApproval },
  });
}

async function fillSignup(page, { restaurant, slug, email }) {
  await page.waitForSelector('#signup-form');
  await page.fill('#signup-restaurant-name', restaurant);
  if (slug) await page.fill('#signup-workspace-slug', slug);
  await page.fill('#signup-outlet-name', 'Koramangala');
  await page.fill('#signup-city', 'Bengaluru');
  await page.fill('#signup-owner-name', 'Asha Rao');
  await page.fill('#signup-phone', '+91 98765 43210');
  await page.fill('#signup-email', email);
  await page.fill('#signup-password', PASSWORD);
  await page.fill('#signup-password-confirmation', PASSWORD);
  await page.click('#signup-submit');
  await page.waitForSelector('text=Enter your verification code.');
}

// Sign-up by API and by the emailed code, for the console's listing.
async function signUpByApi(edge, slug, email) {
  const started = await edge.call('/public/signup', {
    method: 'POST',
    body: { email, workspace_slug: slug, timezone: 'Asia/Kolkata', phone: '9876543210', password: PASSWORD,
      restaurant_name: `${slug} kitchen`, outlet_name: 'Main', city: 'Pune', owner_name: 'Ravi Kumar', website: '' },
  });
  const mail = await lastMail(edge);
  return edge.call('/public/signup/verify', { method: 'POST', body: { signup_id: started.signup_id, code: mail.code } });
}

describe('public sign-up in Chromium', () => {
  let edge;
  let browser;
  before(async () => {
    edge = await startEdge();
    browser = await launchBrowser();
    await setPolicy(edge, true);
  });
  after(async () => {
    // The messages the edge sent, kept with the other artifacts for the record.
    const names = await mailFiles(edge).catch(() => []);
    if (names.length) {
      await mkdir(path.join(ARTIFACTS, 'signup-mail'), { recursive: true });
      for (const name of names) await copyFile(path.join(edge.dataDir, 'mail', name), path.join(ARTIFACTS, 'signup-mail', name));
    }
    await browser?.close().catch(() => {});
    await edge?.stop();
    await rm(edge.dataDir, { recursive: true, force: true });
  });

  test('sign up, confirm by code, import the menu, create tables, add a cashier, then take the first order', async (t) => {
    await openPage(browser, `${edge.url}/signup`, t, async (page) => {
      assert.equal(await page.title(), 'Tabrix · Create your restaurant workspace');
      await page.waitForSelector('#signup-form');
      // The address follows the name until typed into.
      await page.fill('#signup-restaurant-name', 'Café Dosa & Co.');
      assert.equal(await page.inputValue('#signup-workspace-slug'), 'cafe-dosa-and-co');
      await saveArtifacts('signup-form', page);

      // A field error focuses its field and sends nothing.
      await page.fill('#signup-email', 'not-an-address');
      await page.click('#signup-submit');
      assert.equal(await page.textContent('#signup-error'), 'Enter a valid email address');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'signup-email');
      assert.deepEqual(await mailFiles(edge), []);

      await fillSignup(page, { restaurant: 'Café Dosa & Co.', email: 'asha@dosa.example' });
      assert.match(await page.textContent('.signup-card'), /We sent a 6-digit code to a•••@dosa\.example/);
      assert.equal(await page.inputValue('#signup-code').catch(() => ''), '');
      const mail = await lastMail(edge);
      assert.match(mail.text, /^To: <asha@dosa\.example>/m);
      assert.ok(mail.code, mail.text);
      await saveArtifacts('signup-code', page);

      await page.fill('#signup-code', `${mail.code.slice(0, 3)} ${mail.code.slice(3)}`);
      await page.click('#signup-verify');
      await page.waitForSelector('text=Let’s set up Café Dosa & Co..');
      assert.equal(await page.textContent('.eyebrow'), 'WELCOME, ASHA RAO');

      // A file with bad rows names each by line and reason, and cannot be imported.
      await page.setInputFiles('#signup-menu-file', {
        name: 'menu.csv', mimeType: 'text/csv',
        buffer: Buffer.from('category,name,price\nMains,Dal,120\nMains,Free Papad,0\n,Lassi,60\n'),
      });
      await page.waitForSelector('#signup-menu-preview:has-text("1 new dishes, 0 updates, 2 rows with errors.")');
      assert.deepEqual(await page.$$eval('#signup-menu-errors li', (items) => items.map((li) => li.textContent)), [
        'Line 3 · Free Papad: Enter a price above zero.',
        "Line 4 · Lassi: Enter the dish's category.",
      ]);
      assert.equal(await page.isEnabled('#signup-import'), false);
      await page.setInputFiles('#signup-menu-file', path.join(ROOT, 'assets', 'menu-template.csv'));
      await page.waitForSelector('#signup-menu-preview:has-text("7 new dishes, 0 updates, 0 rows with errors.")');
      await saveArtifacts('signup-menu', page);
      await page.click('#signup-import');
      await page.waitForSelector('text=Set up your floor');
      assert.equal(await page.inputValue('#signup-table-count'), '8');
      await page.click('#signup-create-tables');
      await page.waitForSelector('text=Invite your team');

      await page.fill('#signup-staff-name', 'Ravi Kumar');
      await page.selectOption('#signup-staff-role', 'cashier');
      await page.fill('#signup-staff-email', 'ravi@dosa.example');
      await page.fill('#signup-staff-password', 'a temporary password');
      await page.click('#signup-add-staff');
      await page.waitForSelector('text=Ravi Kumar · Cashier · ravi@dosa.example');
      assert.equal(await page.inputValue('#signup-staff-password'), '');
      await page.click('#signup-skip:has-text("Continue")');
      await page.waitForSelector('text=You are ready to take orders.');
      const summary = await page.textContent('.signup-summary');
      for (const line of ['Workspace address: cafe-dosa-and-co', '7 dishes imported', '8 tables created', '1 staff accounts']) {
        assert.ok(summary.includes(line), `${line} in ${summary}`);
      }
      await saveArtifacts('signup-done', page);
      await Promise.all([page.waitForURL(/\/pos\?workspace=cafe-dosa-and-co$/), page.click('#signup-open-pos')]);
    });

    // The onboarding session ended; the owner signs in at the counter.
    const host = await startHost(edge.url);
    try {
      await openPage(browser, host.openUrl, t, async (page) => {
        await page.goto(`${host.origin}/pos?workspace=cafe-dosa-and-co`);
        await page.waitForSelector('#login-form');
        assert.equal(await page.inputValue('#login-tenant'), 'cafe-dosa-and-co');
        await page.fill('#login-email', 'asha@dosa.example');
        await page.fill('#login-password', PASSWORD);
        await page.click('#login-submit');
        await waitForFrame(page);
        await page.waitForSelector('#table-select');
        const tables = await page.evaluate(() => [...document.querySelectorAll('#table-select option')]
          .map((o) => ({ value: o.value, label: o.textContent })));
        assert.ok(tables.some((o) => o.label.includes('Table 8')), tables.map((o) => o.label).join(' | '));
        await page.selectOption('#table-select', tables.find((o) => o.label.includes('Table 1')).value);
        await page.click('button[aria-label="Add Masala Chai"]');
        await page.click('#submit-order');
        await page.waitForSelector('text=/is confirmed and sent to the kitchen/');
        await saveArtifacts('signup-first-order', page);
      });
    } finally {
      await host.stop();
    }
  });

  test('the emailed link confirms the address and leaves no token behind', async (t) => {
    await openPage(browser, `${edge.url}/signup`, t, async (page) => {
      await fillSignup(page, { restaurant: 'Udupi Corner', email: 'link@udupi.example' });
    });
    const { link } = await lastMail(edge);
    assert.match(link, /\/signup\/verify#token=[A-Za-z0-9_-]{32,}$/);
    await openPage(browser, link, t, async (page) => {
      await page.waitForSelector('text=Let’s set up Udupi Corner.');
      assert.equal(page.url(), `${edge.url}/signup/verify`);
      assert.equal(await page.evaluate(() => location.hash), '');
    });
    // Used once: the same link now leads back to the form with the reason.
    await openPage(browser, link, t, async (page) => {
      await page.waitForSelector('#signup-form');
      assert.match(await page.textContent('#signup-error'), /expired or was already confirmed/);
    });
  });

  test('a taken address is refused and focused', async (t) => {
    await openPage(browser, `${edge.url}/signup`, t, async (page) => {
      await page.waitForSelector('#signup-form');
      await page.fill('#signup-restaurant-name', 'Udupi Corner');
      await page.fill('#signup-outlet-name', 'Main');
      await page.fill('#signup-city', 'Mysuru');
      await page.fill('#signup-owner-name', 'Someone Else');
      await page.fill('#signup-phone', '9876543210');
      await page.fill('#signup-email', 'other@udupi.example');
      await page.fill('#signup-password', PASSWORD);
      await page.fill('#signup-password-confirmation', PASSWORD);
      await page.click('#signup-submit');
      await page.waitForSelector('#signup-error:has-text("already taken")');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'signup-workspace-slug');
      assert.equal(await page.isEnabled('#signup-submit'), true);
    });
  });

  test('the operator approves a waiting workspace and suspends another', async (t) => {
    await setPolicy(edge, true, true);
    const waiting = await signUpByApi(edge, 'waiting-room', 'wait@room.example');
    assert.equal(waiting.status, 'pending_approval');
    await signUpByApi(edge, 'soon-gone', 'gone@soon.example');

    await openPage(browser, `${edge.url}/platform/signups`, t, async (page) => {
      assert.equal(await page.title(), 'Tabrix · Sign-up administration');
      await page.fill('#console-workspace', 'demo');
      await page.fill('#console-email', 'owner@demo.example');
      await page.fill('#console-password', DEMO_PASSWORD);
      await page.click('#console-signin-submit');
      await page.waitForSelector('#console-signin-error:has-text("This account cannot administer sign-ups.")');

      await page.fill('#console-workspace', 'platform');
      await page.fill('#console-email', 'operator@tabrix.example');
      await page.fill('#console-password', DEMO_PASSWORD);
      await page.click('#console-signin-submit');
      await page.waitForSelector('text=Workspaces from sign-up');
      assert.match(await page.textContent('main'), /Awaiting approval: 2/);
      await saveArtifacts('platform-console', page);

      await page.click('tr[data-slug="waiting-room"] >> text=Approve');
      await page.waitForSelector('text=waiting-room kitchen approved.');
      await page.click('tr[data-slug="soon-gone"] >> text=Suspend');
      await page.waitForSelector('text=soon-gone kitchen suspended.');
      assert.match(page.consoleLog.join('\n'), /Suspend soon-gone kitchen\? Everyone in that workspace is signed out immediately\./);
      assert.match(await page.textContent('tr[data-slug="soon-gone"]'), /Suspended/);

      // Closing sign-up shows the invitation page to visitors.
      await page.uncheck('#policy-open');
      await page.click('#policy-save');
      await page.waitForSelector('text=Sign-up policy saved.');
      await page.waitForSelector('text=/^Invite-only/');
    });
    await openPage(browser, `${edge.url}/signup`, t, async (page) => {
      await page.waitForSelector('text=Sign-up is not open right now.');
      assert.equal(await page.getAttribute('a[href^="mailto:"]', 'href'), 'mailto:sales@tabrix.example?subject=Tabrix%20access');
      await saveArtifacts('signup-closed', page);
    });
    await setPolicy(edge, true, false);
  });

  test('the owner sees the overview and the audit of a menu change', async (t) => {
    await openPage(browser, `${edge.url}/admin/`, t, async (page) => {
      assert.equal(await page.title(), 'Tabrix · Tenant administration');
      await page.fill('#admin-workspace', 'demo');
      await page.fill('#admin-email', 'manager@demo.example');
      await page.fill('#admin-password', DEMO_PASSWORD);
      await page.click('#admin-signin-submit');
      await page.waitForSelector('#admin-signin-error:has-text("available only to an active owner")');

      await page.fill('#admin-email', 'owner@demo.example');
      await page.fill('#admin-password', DEMO_PASSWORD);
      await page.click('#admin-signin-submit');
      await page.waitForSelector('text=Good service starts with a clear view.');
      assert.equal(await page.title(), 'Masala Lane · Tenant administration');
      assert.match(await page.textContent('.figures'), /Active staff5 \/ 5/);
      assert.match(await page.textContent('#admin-audit'), /No menu or table changes recorded yet\./);

      await page.click('text=Create menu item');
      await page.fill('input[name="name"]', 'Rava Dosa');
      await page.fill('input[name="category"]', 'South Indian');
      await page.fill('input[name="price"]', '0.00');
      await page.click('#dialog-submit');
      assert.equal(await page.textContent('#dialog-error'), 'Price must be between ₹0.01 and ₹100,000.00');
      assert.equal(await page.textContent('#dialog-submit'), 'Create menu item');
      await page.fill('input[name="price"]', '150');
      await page.click('#dialog-submit');
      await page.waitForSelector('#admin-audit >> text=menu · created');
      assert.match(await page.textContent('#admin-audit'), /Rava Dosa · South Indian · 150\.00/);
      assert.match(await page.textContent('#admin-menu'), /Rava Dosa/);
      await saveArtifacts('tenant-admin', page, { fullPage: true });
    });
  });
});

// The staff sign-in page offers sign-up only while it is open, in both engines.
for (const engine of ENGINES) {
  describe(`sign-in link to sign-up (${engine})`, () => {
    let stack;
    before(async () => { stack = await startStack({ engine }); });
    after(() => stopStack(stack));

    test('the sign-in page links to sign-up only while it is open', async (t) => {
      await withPage(t, stack, '/pos', async (page) => {
        await page.waitForSelector('#login-form');
        assert.equal(await page.isVisible('#signup-line'), false);
      });
      await setPolicy(stack.edge, true);
      await withPage(t, stack, '/pos', async (page) => {
        await page.waitForSelector('#signup-line:not([hidden])');
        assert.equal(await page.getAttribute('#signup-line a', 'href'), '/signup');
        await saveArtifacts(`signin-signup-link-${engine}`, page);
      });
    });

    test('the sign-up page from the desktop’s own files reaches the setup steps', async (t) => {
      await setPolicy(stack.edge, false);
      await withPage(t, stack, '/signup.html', async (page) => {
        await page.waitForSelector('text=Sign-up is not open right now.');
        assert.equal(await page.getAttribute('a[href^="mailto:"]', 'href'), 'mailto:sales@tabrix.example?subject=Tabrix%20access');
      });
      await setPolicy(stack.edge, true);
      await withPage(t, stack, '/signup.html', async (page) => {
        await fillSignup(page, { restaurant: 'Window Thali', email: `owner@${engine}.example` });
        const mail = await lastMail(stack.edge);
        await page.fill('#signup-code', mail.code);
        await page.click('#signup-verify');
        await page.waitForSelector('text=Import your menu');
        assert.equal(await page.textContent('h1'), 'Let’s set up Window Thali.');
        await saveArtifacts(`signup-onboarding-${engine}`, page);
      });
    });
  });
}
