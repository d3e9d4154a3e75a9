// Counter benchmark: Chromium against the real host and a demo edge whose
// first outlet has a large menu. Measures the first render of the counter
// after sign-in and, per keystroke in the menu search, the time from the
// input event to a finished render (DOM built, style and layout done).
// Usage: node bench/counter.mjs [dishes] [rounds]   (default 5000 dishes, 3 rounds)
// TABRIX_BUILD=<dir> picks the build (default build); TABRIX_BENCH_ASSETS=<dir>
// serves the client files from that folder instead of those built into the
// host (to compare two versions without rebuilding). Prints a Markdown table.
import { spawn } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startHost, launchBrowser, signIn, waitForFrame, DEMO_PASSWORD } from '../e2e/support/fixture.mjs';

const dishes = Number(process.argv[2] ?? 5000);
const rounds = Number(process.argv[3] ?? 3);
const BUILD = path.resolve(process.env.TABRIX_BUILD ?? 'build');

// The searches a cashier types, each typed and then erased key by key, so
// the renders run from the whole menu down to a few dishes and back.
const WORDS = ['paneer', 'dal', 'biryani', 'kulfi', 'smoky chicken'];

function startEdge(data) {
  return new Promise((resolve, reject) => {
    const child = spawn(path.join(BUILD, 'tabrix-demo-edge'),
      ['--listen', '127.0.0.1:0', '--data', data, '--demo-password', DEMO_PASSWORD, '--menu-size', String(dishes)],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.once('exit', (code) => reject(new Error(`edge exited (${code})`)));
    child.stdout.setEncoding('utf8').on('data', (chunk) => {
      out += chunk;
      const match = out.match(/Listening on (http:\/\/127\.0\.0\.1:\d+)/);
      if (match) {
        child.removeAllListeners('exit');
        resolve({ child, url: match[1] });
      }
    });
  });
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

const TYPES = { '.js': 'text/javascript', '.css': 'text/css', '.html': 'text/html' };

// Client files from a folder, for every path but the API and the host's own.
async function serveAssets(context, origin, dir) {
  await context.route(`${origin}/**`, async (route) => {
    const { pathname } = new URL(route.request().url());
    if (pathname.startsWith('/api/') || pathname.startsWith('/__') || pathname === '/runtime-config.js') return route.continue();
    const file = ['/pos', '/captain', '/kitchen', '/'].includes(pathname) ? '/index.html' : pathname;
    try {
      const body = await readFile(path.join(dir, file));
      return route.fulfill({ body, contentType: TYPES[path.extname(file)] ?? 'application/octet-stream' });
    } catch {
      return route.continue();
    }
  });
}

async function measure(browser, host) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 940 } });
  if (process.env.TABRIX_BENCH_ASSETS) await serveAssets(context, host.origin, path.resolve(process.env.TABRIX_BENCH_ASSETS));
  const page = await context.newPage();
  page.setDefaultTimeout(60000);
  await page.goto(host.openUrl);
  await page.goto(`${host.origin}/pos`);
  await page.waitForSelector('#login-form');
  // From the press of "Sign in", not from the typing before it, to the end of
  // the task that drew the counter with its dishes, timed in the page (a
  // round trip to this script would add the protocol's own latency).
  await page.evaluate(() => {
    document.addEventListener('click', (event) => {
      if (event.target.closest('#login-submit')) window.signInAt = performance.now();
    }, { capture: true });
    const drawn = new MutationObserver(() => {
      if (!document.querySelector('.frame[aria-busy="false"] .menu-grid .menu-card')) return;
      document.getElementById('app').getBoundingClientRect();
      window.counterDrawnAt = performance.now();
      drawn.disconnect();
    });
    drawn.observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['aria-busy'] });
  });
  await signIn(page, 'cashier');
  await waitForFrame(page);
  await page.waitForSelector('.menu-grid');
  const [firstRender, reads] = await page.evaluate(() => {
    const done = window.counterDrawnAt - window.signInAt;
    // From the press to the last byte of the workspace reads (sign-in, menu,
    // tables, orders): what the network and the edge take of the first render.
    const ends = performance.getEntriesByType('resource')
      .filter((entry) => /\/api\/v1\/(auth\/login|menu|tables|orders)$/.test(new URL(entry.name).pathname))
      .map((entry) => entry.responseEnd - window.signInAt);
    return [done, Math.max(...ends)];
  });
  const cards = await page.evaluate(() => document.querySelectorAll('.menu-card').length);

  const times = await page.evaluate(async (words) => {
    const out = [];
    const type = (text) => {
      const input = document.getElementById('menu-search');
      input.focus();
      const start = performance.now();
      input.value = text;
      input.dispatchEvent(new Event('input', { bubbles: true }));
      // Style and layout of the new page, as the next frame needs them.
      document.getElementById('app').getBoundingClientRect();
      out.push(performance.now() - start);
    };
    for (const word of words) {
      for (let i = 1; i <= word.length; i += 1) {
        type(word.slice(0, i));
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      }
      for (let i = word.length - 1; i >= 0; i -= 1) {
        type(word.slice(0, i));
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      }
    }
    return out;
  }, WORDS);
  await context.close();
  return { firstRender, reads, cards, times };
}

const data = await mkdtemp(path.join(tmpdir(), 'tabrix-bench-edge-'));
const edge = await startEdge(data);
const host = await startHost(edge.url);
const browser = await launchBrowser();
try {
  console.log(`node bench/counter.mjs ${dishes} ${rounds}`);
  console.log('');
  console.log('| round | dishes shown | first render after sign-in ms | of which reads ms | keystrokes | keystroke p50 ms | keystroke p95 ms | max ms |');
  console.log('|---|---|---|---|---|---|---|---|');
  for (let round = 1; round <= rounds; round += 1) {
    const { firstRender, reads, cards, times } = await measure(browser, host);
    console.log(`| ${round} | ${cards} | ${firstRender.toFixed(0)} | ${reads.toFixed(0)} | ${times.length} | ${percentile(times, 50).toFixed(1)} | ${percentile(times, 95).toFixed(1)} | ${Math.max(...times).toFixed(1)} |`);
  }
} finally {
  await browser.close();
  await host.stop();
  edge.child.kill('SIGTERM');
  await rm(data, { recursive: true, force: true });
}
