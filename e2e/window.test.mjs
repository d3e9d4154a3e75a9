// The staff frame as restaurants see it: in the Tabrix window (driven through
// WebKitWebDriver under Xvfb) and, for the same flows, in Chromium through the
// listener. Window-only: the setup page without a connection, printing and
// links that open a new window.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { chmod, mkdir, mkdtemp, readFile, readdir, rm, stat, writeFile } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  ENGINES, ARTIFACTS, startStack, stopStack, withPage, openPage, signIn, waitForFrame, saveArtifacts,
  startWindowWithoutEdge, stopWindow,
} from './support/fixture.mjs';
import { WindowPage } from './support/window-page.mjs';
import { advance, placeOrder } from './support/orders.mjs';
import { assertTicketPage, readTicket } from './support/ticket-pdf.mjs';

// What the style sheet gives, never a browser default.
async function styleFacts(page, selector) {
  return page.evaluate((sel) => {
    const el = document.querySelector(sel);
    if (!el) return null;
    const style = getComputedStyle(el);
    return {
      background: style.backgroundColor,
      color: style.color,
      radius: style.borderTopLeftRadius,
      body: getComputedStyle(document.body).backgroundColor,
      sheets: [...document.styleSheets].map((s) => new URL(s.href ?? location.href).pathname),
    };
  }, selector);
}

async function outletValues(page) {
  return page.evaluate(() => [...document.querySelectorAll('#outlet-picker option')].map((o) => o.value));
}

for (const engine of ENGINES) {
  describe(engine, () => {
    let stack;
    before(async () => { stack = await startStack({ engine }); });
    after(() => stopStack(stack));

    test('the sign-in page and the counter frame are drawn by the style sheet', (t) => withPage(t, stack, '/pos', async (page) => {
      const signin = await styleFacts(page, '.signin-form');
      assert.deepEqual(signin.sheets.filter((p) => p.endsWith('.css')), ['/styles.css', '/brand-assets.css']);
      assert.equal(signin.background, 'rgb(255, 255, 255)', 'the form card is white, not transparent');
      assert.equal(signin.radius, '14px');
      assert.equal(signin.body, 'rgb(244, 245, 242)');
      await saveArtifacts('styled-signin', page);

      await signIn(page, 'manager');
      await waitForFrame(page);
      const rail = await styleFacts(page, '.sidebar');
      assert.equal(rail.background, 'rgb(16, 27, 45)', 'the navigation rail is night blue');
      assert.equal(rail.color, 'rgb(223, 229, 238)');
      assert.equal(await page.getAttribute('.frame', 'data-view'), 'counter');
      assert.equal(new URL(await page.url()).pathname, '/pos');
      await saveArtifacts('styled-counter-frame', page);
    }));

    test('each role lands on its surface', async (t) => {
      const cases = [
        { role: 'captain', view: 'tables', landed: '/captain' },
        { role: 'kitchen', view: 'kitchen', landed: '/kitchen' },
      ];
      for (const expected of cases) {
        await t.test(expected.role, (st) => withPage(st, stack, '/pos', async (page) => {
          await signIn(page, expected.role);
          await waitForFrame(page);
          assert.equal(await page.getAttribute('.frame', 'data-view'), expected.view);
          assert.equal(new URL(await page.url()).pathname, expected.landed);
          await saveArtifacts(`landed-${expected.role}`, page);
        }));
      }
    });

    test('the owner switches outlet and signs out', (t) => withPage(t, stack, '/pos', async (page) => {
      await signIn(page, 'owner');
      await waitForFrame(page);
      const outlets = await outletValues(page);
      assert.ok(outlets.length >= 2, 'the owner works at two outlets');
      assert.equal(await page.inputValue('#outlet-picker'), outlets[0]);

      await page.selectOption('#outlet-picker', outlets[1]);
      await waitForFrame(page);
      assert.equal(await page.inputValue('#outlet-picker'), outlets[1]);
      await saveArtifacts('outlet-switched', page);

      await page.click('.sidebar .sign-out');
      await page.waitForSelector('#login-form');
      assert.equal(await page.isVisible('.frame'), false);
      assert.equal(await page.inputValue('#login-password'), '');
      await saveArtifacts('signed-out', page);
    }));

    test('a page opened afresh keeps nothing of the last one', (t) => withPage(t, stack, '/pos', async (page) => {
      await page.evaluate(() => { localStorage.setItem('tabrix.navExpanded', '1'); sessionStorage.setItem('left', 'over'); });
      const fresh = await openPage(stack, '/pos');
      try {
        assert.deepEqual(await fresh.evaluate(() => [localStorage.length, sessionStorage.length]), [0, 0]);
        assert.equal(await fresh.isVisible('#login-form'), true);
      } finally {
        await fresh.context().close();
      }
    }));
  });
}

describe('window only', { skip: !ENGINES.includes('window') && 'the window engine is not available here' }, () => {
  let stack;
  let printDir;
  let opened;
  before(async () => {
    printDir = await mkdtemp(path.join(tmpdir(), 'tabrix-print-'));
    // The desktop's "default browser" here only writes down what it was given.
    const bin = path.join(printDir, 'bin');
    opened = path.join(printDir, 'opened.txt');
    await mkdir(bin);
    await writeFile(path.join(bin, 'xdg-open'), `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a" >> '${opened}'; done\n`);
    await chmod(path.join(bin, 'xdg-open'), 0o755);
    stack = await startStack({ engine: 'window', printDir, env: { PATH: `${bin}:${process.env.PATH}` } });
  });
  after(async () => {
    await stopStack(stack);
    if (printDir) await rm(printDir, { recursive: true, force: true });
  });

  test('window.print() lays out only the print root', (t) => withPage(t, stack, '/pos', async (page) => {
    await page.evaluate(() => {
      const root = document.getElementById('print-root');
      const ticket = document.createElement('div');
      for (const line of ['KITCHEN TICKET T-0042', 'Table 07', '2 x Paneer tikka']) {
        const p = document.createElement('p');
        p.textContent = line;
        ticket.append(p);
      }
      root.replaceChildren(ticket);
      window.print();
    });
    const pdf = path.join(printDir, 'print-1.pdf');
    await page.waitForFunction(() => true);
    const deadline = Date.now() + 20000;
    while (!(await stat(pdf).catch(() => null))) {
      if (Date.now() > deadline) throw new Error(`no PDF in ${printDir}: ${(await readdir(printDir)).join(', ')}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
    assert.match(text, /KITCHEN TICKET T-0042/);
    assert.match(text, /2 x Paneer tikka/);
    // The sign-in page behind it is not printed.
    assert.doesNotMatch(text, /Open workspace|Tabrix/);
  }));

  test('an https: link opens in the default browser, not in a window of ours', (t) => withPage(t, stack, '/pos', async (page) => {
    const address = 'https://outlet.example/order/tok_7?table=7&x=$(id)';
    await page.evaluate((url) => {
      const link = document.createElement('a');
      link.href = url;
      link.target = '_blank';
      link.rel = 'noopener';
      link.textContent = 'Guest menu';
      document.body.append(link);
      link.click();
    }, address);
    const deadline = Date.now() + 10000;
    while (!(await stat(opened).catch(() => null)) && Date.now() < deadline) await page.waitForTimeout(100);
    assert.equal(await readFile(opened, 'utf8').catch(() => ''), `${address}\n`);
    assert.equal((await stack.session.windowHandles()).length, 1);
  }));

  test('a link to the own origin opens a second window; other schemes open nothing', (t) => withPage(t, stack, '/pos', async (page) => {
    const handles = async () => stack.session.windowHandles();
    const first = await handles();
    assert.equal(first.length, 1);
    // Refused at once: no window appears for these.
    await page.evaluate(() => {
      window.open('http://example.invalid/', '_blank');
      window.open('file:///etc/passwd', '_blank');
    });
    await page.waitForTimeout(500);
    assert.equal((await handles()).length, 1);

    await page.evaluate(() => { window.open('/kitchen', '_blank'); });
    await page.waitForFunction(() => true);
    const deadline = Date.now() + 15000;
    let all = await handles();
    while (all.length < 2 && Date.now() < deadline) {
      await page.waitForTimeout(100);
      all = await handles();
    }
    assert.equal(all.length, 2, 'a second window opened');
    const second = all.find((h) => !first.includes(h));
    await stack.session.switchToWindow(second);
    try {
      const other = new WindowPage(stack);
      await other.waitForSelector('#login-form');
      assert.equal(new URL(await other.url()).pathname, '/kitchen');
      await saveArtifacts('second-window', other);
      await stack.session.command('DELETE', '/window');
    } finally {
      await stack.session.switchToWindow(first[0]);
    }
    assert.equal((await handles()).length, 1);
  }));
  test('the main view loads only our own pages: https: goes to the browser, the rest nowhere', (t) => withPage(t, stack, '/pos', async (page) => {
    const openedLines = async () => (await readFile(opened, 'utf8').catch(() => '')).split('\n').filter(Boolean);
    const cases = [
      { how: 'link', url: 'https://outlet.example/menu?table=4&x=$(id)', browser: true },
      { how: 'script', url: 'https://outlet.example/track/tok_9', browser: true },
      { how: 'link', url: 'http://example.invalid/' },
      { how: 'script', url: 'file:///etc/passwd' },
      { how: 'script', url: 'tabrix://other/pos' },
      { how: 'link', url: 'data:text/html,<p>foreign</p>' },
    ];
    for (const { how, url, browser } of cases) {
      const before = await openedLines();
      await page.evaluate(([way, address]) => {
        window.stillHere = true;
        // After this script has answered, so the driver never waits on a navigation.
        setTimeout(() => {
          if (way === 'script') {
            window.location.href = address;
            return;
          }
          const link = document.createElement('a');
          link.href = address;
          link.textContent = 'Elsewhere';
          document.body.append(link);
          link.click();
        }, 0);
      }, [how, url]);
      const deadline = Date.now() + (browser ? 10000 : 1500);
      while (Date.now() < deadline && (await openedLines()).length === before.length) await page.waitForTimeout(100);
      assert.deepEqual((await openedLines()).slice(before.length), browser ? [url] : [], `${how} to ${url}`);
      assert.equal(await page.url(), 'tabrix://app/pos', `${how} to ${url} leaves the page where it is`);
      assert.equal(await page.evaluate(() => window.stillHere === true), true, `${how} to ${url} did not replace the page`);
    }

    await page.evaluate(() => { setTimeout(() => { window.location.href = '/kitchen'; }, 0); });
    await page.waitForFunction(() => window.location.pathname === '/kitchen' && window.stillHere === undefined);
    await page.waitForSelector('#login-form');
  }));
});

// A print dialog never keeps the program alive against the system's request
// to end it.
describe('window print dialog', { skip: !ENGINES.includes('window') && 'the window engine is not available here' }, () => {
  let window;
  before(async () => { window = await startWindowWithoutEdge(); });
  after(() => stopWindow(window));

  const running = (pid) => {
    try {
      return readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /s, '')[0] !== 'Z';
    } catch {
      return false;
    }
  };
  const topWindows = () => execFileSync('xwininfo', ['-root', '-tree', '-display', window.display], { encoding: 'utf8' });

  test('SIGTERM while the print dialog is open ends the dialog and the program', async () => {
    const page = new WindowPage({ session: window.session, window, host: { origin: 'tabrix://app' } });
    await page.goto('/pos');
    await page.waitForSelector('#reason', { state: 'attached' });
    await page.evaluate(() => { setTimeout(() => window.print(), 0); });
    await page.poll('the print dialog', () => (/"Print": \(/.test(topWindows()) ? true : undefined), 20000);

    const program = window.programs.find((pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'tabrix');
    assert.ok(program, `the window's program among ${window.programs}`);
    process.kill(program, 'SIGTERM');
    const deadline = Date.now() + 20000;
    while (running(program) && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 100));
    assert.equal(running(program), false, 'the program ended');
  });
});

describe('window setup', { skip: !ENGINES.includes('window') && 'the window engine is not available here' }, () => {
  let window;
  before(async () => { window = await startWindowWithoutEdge(); });
  after(() => stopWindow(window));

  test('without a connection the window shows the styled setup page', async () => {
    const page = new WindowPage({ session: window.session, window, host: { origin: 'tabrix://app' } });
    await page.goto('/pos');
    await page.waitForSelector('#reason', { state: 'attached' });
    assert.equal(await page.textContent('.intro h1'), 'Connect this computer to your restaurant.');
    const facts = await page.evaluate(() => ({
      font: getComputedStyle(document.querySelector('.intro h1')).fontSize,
      display: getComputedStyle(document.querySelector('.shell')).display,
    }));
    assert.equal(facts.font, '38px');
    assert.equal(facts.display, 'flex');
    await saveArtifacts('setup-not-connected', page);
  });
});

// Every printed ticket is a page of the ticket's size holding nothing but the
// ticket, whatever dialog and toast are on screen: printed to PDF by the
// window's print operation, and by Chromium's print to PDF of the same page.
for (const engine of ENGINES) {
  describe(`${engine}: printed tickets`, () => {
    const HARA_BHARA = ['itm_ind_2', 24000];
    const SAMOSA_CHAAT = ['itm_ind_5', 18000];
    const MASALA_CHAI = ['itm_ind_36', 6000];
    let stack;
    let printDir;
    before(async () => {
      printDir = await mkdtemp(path.join(tmpdir(), 'tabrix-tickets-'));
      stack = await startStack({ engine, ...(engine === 'window' ? { printDir } : {}) });
    });
    after(async () => {
      await stopStack(stack);
      if (printDir) await rm(printDir, { recursive: true, force: true });
    });

    const pdfs = async () => (await readdir(printDir)).filter((name) => name.endsWith('.pdf'));
    // A cashier looking at a fresh one-chai order's details, its print buttons in view.
    const chaiOrderOpen = async (page, table) => {
      const auth = (await stack.edge.login('manager')).token;
      const order = await placeOrder(stack, auth, table, [[MASALA_CHAI, 1]]);
      await signIn(page, 'cashier');
      await waitForFrame(page);
      await page.click('#nav-orders');
      await page.waitForSelector('.frame[data-view="orders"][aria-busy="false"]');
      await page.click(`.order-card[data-order-id="${order.id}"] [data-action="details"]`);
      await page.waitForSelector('#print-kot');
    };
    // Waits for `count` PDFs, then long enough for one more print to have
    // shown up had it been started.
    const pdfsSettled = async (page, count) => {
      const deadline = Date.now() + 20000;
      while ((await pdfs()).length < count && Date.now() < deadline) await page.waitForTimeout(100);
      await page.waitForTimeout(1500);
      return (await pdfs()).length;
    };
    const waitText = (page, selector, text) => page.waitForFunction(
      ([s, x]) => (document.querySelector(s)?.textContent ?? '').includes(x), [selector, text]);

    // Clicks a print button with a toast up over the open dialog; the PDF of
    // what was printed.
    async function printWith(page, button, name) {
      await page.evaluate(() => {
        const line = document.getElementById('toast');
        line.textContent = 'Printing the ticket';
        line.hidden = false;
        line.classList.add('visible');
        window.printCalls = 0;
      });
      assert.equal(await page.isVisible('.modal-backdrop'), true, 'a dialog is open while printing');
      assert.equal(await page.isVisible('#toast'), true, 'a toast is shown while printing');
      const file = path.join(printDir, `${name}-${engine}.pdf`);
      if (engine === 'window') {
        const before = await pdfs();
        await page.click(button);
        let added = [];
        const deadline = Date.now() + 20000;
        while (!added.length && Date.now() < deadline) {
          await page.waitForTimeout(100);
          added = (await pdfs()).filter((pdfName) => !before.includes(pdfName));
        }
        assert.equal(added.length, 1, `${button} printed one PDF`);
        return path.join(printDir, added[0]);
      }
      await page.evaluate(() => { window.print = () => { window.printCalls += 1; }; });
      await page.click(button);
      await page.waitForFunction(() => window.printCalls === 1);
      await page.pdf({ path: file, preferCSSPageSize: true, printBackground: true });
      return file;
    }

    async function checkTicket(pdf, name, lines) {
      const keepPng = path.join(ARTIFACTS, `ticket-${name}-${engine}`);
      await mkdir(ARTIFACTS, { recursive: true });
      const ticket = await readTicket(pdf, { keepPng });
      assertTicketPage(ticket, lines);
      return ticket;
    }

    test('the kitchen ticket, the bill and the receipt of an order', (t) => withPage(t, stack, '/pos', async (page) => {
      const auth = (await stack.edge.login('manager')).token;
      const order = await advance(stack, auth,
        await placeOrder(stack, auth, 'tbl_ind_4', [[HARA_BHARA, 2], [SAMOSA_CHAAT, 1]]), 'served');
      await signIn(page, 'cashier');
      await waitForFrame(page);
      await page.click('#nav-orders');
      await page.waitForSelector('.frame[data-view="orders"][aria-busy="false"]');
      const card = `.order-card[data-order-id="${order.id}"]`;
      await page.click(`${card} [data-action="details"]`);
      await page.waitForSelector(`.order-detail[data-order-id="${order.id}"]`);

      await checkTicket(await printWith(page, '#print-kot', 'kot'), 'kot',
        ['KITCHEN ORDER TICKET', `${order.number} · Table 4`, '2 × Hara Bhara Kabab', '1 × Samosa Chaat', 'Please check all item notes.']);
      await checkTicket(await printWith(page, '#print-bill', 'bill'), 'bill',
        ['UNPAID BILL', '2 × Hara Bhara Kabab', '₹480.00', 'TOTAL', '₹660.00', 'Thank you for dining with us.']);

      await page.click('.modal-close');
      await page.click(`${card} [data-action="settle"]`);
      await page.fill('#cash-tendered', '700');
      await page.click('#payment-confirm');
      await waitText(page, '#toast', `${order.number} settled · Return ₹40.00 change`);
      await page.waitForSelector(`.order-detail[data-order-id="${order.id}"]`);
      const receipt = await checkTicket(await printWith(page, '#print-receipt', 'receipt'), 'receipt',
        ['BILL / RECEIPT', `${order.number} · Table 4`, '2 × Hara Bhara Kabab', '1 × Samosa Chaat', 'TOTAL', '₹660.00',
          'Payment: Paid', 'Cash: ₹660.00 · Received ₹700.00 · Change ₹40.00', 'Thank you for dining with us.']);
      t.diagnostic(`receipt page ${receipt.widthMm.toFixed(1)} × ${receipt.heightMm.toFixed(1)} mm, ink ${JSON.stringify(receipt.ink)}`);
    }));

    if (engine === 'window') {
      test('a double press on print yields one print, and the next press prints again', (t) => withPage(t, stack, '/pos', async (page) => {
        await chaiOrderOpen(page, 'tbl_ind_6');
        const before = (await pdfs()).length;
        await page.evaluate(() => {
          const press = document.getElementById('print-kot');
          press.click();
          press.click();
        });
        assert.equal(await pdfsSettled(page, before + 1), before + 1, 'two quick presses, one print');
        await page.click('#print-kot');
        assert.equal(await pdfsSettled(page, before + 2), before + 2, 'once done, printing works again');
      }));
    }

    // The bill pressed, then the kitchen ticket while the bill's print is
    // still under way: one print, of the bill; once it is over the next
    // press prints. The window's print returns at once and its host prints
    // to PDF afterwards; Chromium's blocks while its dialog is open, so the
    // second press is made from inside it.
    test('a second print button pressed during a print yields one print, of the first', (t) => withPage(t, stack, '/pos', async (page) => {
      await chaiOrderOpen(page, 'tbl_ind_7');
      const title = (text) => (/KITCHEN ORDER TICKET/.test(text) ? 'kot' : /UNPAID BILL/.test(text) ? 'bill' : text);
      if (engine === 'window') {
        const newest = async (known) => {
          const added = (await pdfs()).filter((name) => !known.includes(name));
          assert.equal(added.length, 1);
          return title((await readTicket(path.join(printDir, added[0]))).text);
        };
        const before = await pdfs();
        await page.evaluate(() => {
          document.getElementById('print-bill').click();
          document.getElementById('print-kot').click();
        });
        assert.equal(await pdfsSettled(page, before.length + 1), before.length + 1, 'two quick presses, one print');
        assert.equal(await newest(before), 'bill');
        const second = await pdfs();
        await page.click('#print-kot');
        assert.equal(await pdfsSettled(page, second.length + 1), second.length + 1, 'once done, printing works again');
        assert.equal(await newest(second), 'kot');
      } else {
        await page.evaluate(() => {
          window.printed = [];
          window.print = () => {
            window.printed.push(document.getElementById('print-root').textContent);
            if (window.printed.length === 1) document.getElementById('print-kot').click();
            window.afterDialog = document.getElementById('print-root').textContent;
          };
        });
        await page.click('#print-bill');
        const { printed, afterDialog } = await page.evaluate(() => ({ printed: window.printed, afterDialog: window.afterDialog }));
        assert.deepEqual(printed.map(title), ['bill'], 'one print, of the bill');
        assert.equal(title(afterDialog), 'bill', 'the page kept the bill while its dialog was open');
        await page.click('#print-kot');
        assert.deepEqual((await page.evaluate(() => window.printed)).map(title), ['bill', 'kot']);
      }
    }));

    test('the combined receipt of a table settled in one payment', (t) => withPage(t, stack, '/pos', async (page) => {
      const auth = (await stack.edge.login('manager')).token;
      const first = await advance(stack, auth, await placeOrder(stack, auth, 'tbl_ind_5', [[SAMOSA_CHAAT, 1]]), 'served');
      const second = await placeOrder(stack, auth, 'tbl_ind_5', [[MASALA_CHAI, 2]]);
      await signIn(page, 'cashier');
      await waitForFrame(page);
      await page.click('#nav-tables');
      await page.waitForSelector('.frame[data-view="tables"][aria-busy="false"]');
      const table = '.table-card[data-table-id="tbl_ind_5"]';
      await waitText(page, `${table} .table-status`, '2 open tickets');
      await page.click(`${table} [data-action="settle-table"]`);
      await page.fill('#cash-tendered', '500');
      await page.click('#payment-confirm');
      await waitText(page, '.modal-title', 'Table bill settled');
      await checkTicket(await printWith(page, '#print-combined', 'combined'), 'combined',
        ['Table 5 combined bill', `Ticket ${first.number}`, `Ticket ${second.number}`, '1 × Samosa Chaat', '2 × Masala Chai',
          'COMBINED TOTAL', '₹300.00', 'Cash: ₹300.00 · Received ₹500.00 · Change ₹200.00']);
    }));
  });
}
