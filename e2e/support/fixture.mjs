// Shared fixture of the browser tests: a demo edge and the desktop host on
// free loopback ports with throw-away folders, and one headless Chromium.
// Everything started here is stopped again, also when a test fails.
import { spawn } from 'node:child_process';
import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { WINDOW_ORIGIN, startWindow, stopWindow, windowAvailable } from './window.mjs';
import { WindowPage } from './window-page.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const ROOT = path.resolve(here, '../..');
export const ARTIFACTS = path.join(ROOT, 'e2e', 'artifacts');
const BUILD = path.resolve(ROOT, process.env.TABRIX_BUILD ?? 'build');
const CHROMIUM = process.env.TABRIX_CHROMIUM ?? '/usr/bin/chromium';

export const DEMO_PASSWORD = 'demo-pass-2468';
export const WORKSPACE = 'demo';
export const ACCOUNTS = Object.freeze({
  owner: 'owner@demo.example',
  manager: 'manager@demo.example',
  cashier: 'cashier@demo.example',
  captain: 'captain@demo.example',
  kitchen: 'kitchen@demo.example',
});

const running = new Set();
function killAll() {
  for (const child of running) child.kill('SIGKILL');
}
process.once('exit', killAll);

// Starts a program and waits for a line of its standard output that matches
// `ready`; resolves with the match and the process.
function startProgram(file, args, { env, ready, label, timeoutMs = 20000 }) {
  return new Promise((resolve, reject) => {
    const child = spawn(file, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    running.add(child);
    let output = '';
    const timer = setTimeout(() => fail(new Error(`${label} did not start within ${timeoutMs} ms`)), timeoutMs);
    function fail(error) {
      clearTimeout(timer);
      child.kill('SIGKILL');
      reject(new Error(`${error.message}\n--- ${label} output ---\n${output}`));
    }
    child.once('error', fail);
    child.once('exit', (code, signal) => {
      running.delete(child);
      fail(new Error(`${label} exited early (${code ?? signal})`));
    });
    const onData = (chunk) => {
      output += chunk;
      const match = output.match(ready);
      if (match) {
        clearTimeout(timer);
        child.removeAllListeners('exit');
        child.once('exit', () => running.delete(child));
        resolve({ child, match, output: () => output });
      }
    };
    child.stdout.setEncoding('utf8').on('data', onData);
    child.stderr.setEncoding('utf8').on('data', (chunk) => { output += chunk; });
  });
}

async function stopProgram(child, graceMs = 3000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), graceMs);
  await exited;
  clearTimeout(timer);
}

// The demo edge, with fault control, over a data folder that survives a
// restart so the same workspace comes back.
export async function startEdge({ dataDir, port = 0, args = [] } = {}) {
  const data = dataDir ?? await mkdtemp(path.join(tmpdir(), 'tabrix-edge-'));
  const { child, match, output } = await startProgram(path.join(BUILD, 'tabrix-demo-edge'),
    ['--listen', `127.0.0.1:${port}`, '--data', data, '--demo-password', DEMO_PASSWORD, '--faults', ...args],
    { env: { ...process.env }, ready: /Listening on (http:\/\/127\.0\.0\.1:(\d+))\/?/, label: 'demo edge' });
  const url = match[1];
  return {
    url,
    port: Number(match[2]),
    dataDir: data,
    child,
    output,
    stop: () => stopProgram(child),
    // Makes the next requests matching method and path slow or failing.
    async fault(rule) {
      const answer = await fetch(`${url}/__faults`, {
        method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(rule),
      });
      if (!answer.ok) throw new Error(`fault rule refused: ${answer.status} ${await answer.text()}`);
    },
    async clearFaults() {
      await fetch(`${url}/__faults`, { method: 'DELETE' });
    },
    // A staff request straight to the edge, for arranging test data.
    async call(apiPath, { method = 'GET', token, outlet, body, key } = {}) {
      const headers = { accept: 'application/json' };
      if (body !== undefined) headers['content-type'] = 'application/json';
      if (token) headers.authorization = `Bearer ${token}`;
      if (outlet) headers['x-outlet-id'] = outlet;
      if (key) headers['idempotency-key'] = key;
      const answer = await fetch(`${url}/api/v1${apiPath}`, {
        method, headers, body: body === undefined ? undefined : JSON.stringify(body),
      });
      const json = await answer.json();
      if (!answer.ok) throw new Error(`${method} ${apiPath}: ${answer.status} ${JSON.stringify(json)}`);
      return json;
    },
    async login(role) {
      return this.call('/auth/login', {
        method: 'POST', body: { tenant_slug: WORKSPACE, email: ACCOUNTS[role], password: DEMO_PASSWORD },
      });
    },
  };
}

// The desktop host, headless, pointed at an edge, with its own HOME.
export async function startHost(edgeUrl) {
  const home = await mkdtemp(path.join(tmpdir(), 'tabrix-home-'));
  const config = path.join(home, '.config');
  await mkdir(config, { recursive: true });
  const { child, match, output } = await startProgram(path.join(BUILD, 'tabrix'),
    ['--listen', '127.0.0.1:0', '--dev-loopback', '--edge', edgeUrl],
    {
      env: { ...process.env, HOME: home, XDG_CONFIG_HOME: config },
      ready: /Open (http:\/\/tabrix\.localhost:(\d+))\/__tabrix_open\?key=([^\s]+)/,
      label: 'tabrix host',
    });
  return {
    origin: match[1],
    openUrl: `${match[1]}/__tabrix_open?key=${match[3]}`,
    home,
    child,
    output,
    async stop() {
      await stopProgram(child);
      await rm(home, { recursive: true, force: true });
    },
  };
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
      '--disable-gpu', '--disable-dev-shm-usage', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run',
      '--disable-default-apps', '--disable-extensions', '--mute-audio',
    ],
  });
}

// The engines a whole-flow test runs in, each with a stack of its own:
//   for (const engine of ENGINES) describe(engine, () => { ... startStack({ engine }) ... });
// A test body that should run in every engine uses only this part of the
// page interface: goto, click, fill, selectOption, check, press, textContent,
// getAttribute, inputValue, isVisible, isEnabled, waitForSelector,
// waitForFunction, evaluate, url, reload, screenshot, consoleLog.
// The window engine also has isDisabled, isChecked, focus, goBack and
// waitForTimeout. 'window' is the Tabrix window driven through WebKitWebDriver
// under Xvfb; it joins when the machine can run it. TABRIX_E2E_ENGINES
// (comma-separated) narrows the list.
export const ENGINES = (() => {
  const possible = ['chromium', ...(windowAvailable(BUILD) ? ['window'] : [])];
  const asked = (process.env.TABRIX_E2E_ENGINES ?? '').split(',').map((e) => e.trim()).filter(Boolean);
  return asked.length ? possible.filter((engine) => asked.includes(engine)) : possible;
})();

// One edge and one host with its browser for a test file: Chromium through
// `tabrix --listen` (Playwright gives every context a fresh profile), or the
// Tabrix window itself. printDir: where the window prints its PDF files;
// env: more environment for the window's process.
export async function startStack({ engine = 'chromium', printDir, env } = {}) {
  const stack = { engine, edge: null, host: null, browser: null, window: null, session: null };
  try {
    stack.edge = await startEdge();
    if (engine === 'window') {
      stack.window = await startWindow({ build: BUILD, edgeUrl: stack.edge.url, running, printDir, env });
      stack.session = stack.window.session;
      stack.host = { origin: WINDOW_ORIGIN, home: stack.window.home };
    } else {
      stack.host = await startHost(stack.edge.url);
      stack.browser = await launchBrowser();
    }
  } catch (error) {
    await stopStack(stack);
    throw error;
  }
  return stack;
}

export async function stopStack(stack) {
  if (!stack) return;
  await stack.browser?.close().catch(() => {});
  await stopWindow(stack.window).catch(() => {});
  await stack.host?.stop?.().catch(() => {});
  await stack.edge?.stop().catch(() => {});
  if (stack.edge?.dataDir) await rm(stack.edge.dataDir, { recursive: true, force: true });
}

// The window's one page, brought back to a clean state: nothing left in
// local or session storage, the path loaded afresh at the window's size.
async function openWindowPage(stack, pathname, { viewport = { width: 1440, height: 940 }, beforeLoad } = {}) {
  const page = new WindowPage(stack);
  await page.goto(pathname);
  await page.evaluate(() => { localStorage.clear(); sessionStorage.clear(); });
  await page.setViewport(viewport);
  if (beforeLoad) await beforeLoad(page);
  await page.goto(pathname);
  await page.waitForSelector('#app > :not(.boot)');
  return page;
}

// A page of the host with the launch key's cookie set, its console recorded.
// A page of a fresh Chromium context whose console and page errors are kept
// for the artifacts.
async function newLoggedPage(browser, contextOptions) {
  const context = await browser.newContext(contextOptions);
  const page = await context.newPage();
  page.setDefaultTimeout(10000);
  const log = [];
  page.on('console', (message) => log.push(`[${message.type()}] ${message.text()}`));
  page.on('pageerror', (error) => log.push(`[pageerror] ${error.message}`));
  page.consoleLog = log;
  return page;
}

export async function openPage(stack, pathname = '/pos', { viewport = { width: 1440, height: 940 }, beforeLoad } = {}) {
  if (stack.engine === 'window') return openWindowPage(stack, pathname, { viewport, beforeLoad });
  const page = await newLoggedPage(stack.browser, { viewport });
  page.on('dialog', (dialog) => page.consoleLog.push(`[dialog] ${dialog.type()}: ${dialog.message()}`));
  await page.goto(stack.host.openUrl);
  if (beforeLoad) await beforeLoad(page);
  await page.goto(`${stack.host.origin}${pathname}`);
  await page.waitForSelector('#app > :not(.boot)');
  return page;
}

function safeName(name) {
  return name.replace(/[^a-z0-9]+/gi, '-').replace(/^-|-$/g, '').toLowerCase();
}

// fullPage: the whole document (for failures) rather than what the window shows.
// The window's shots carry its engine in the name; the window shows only
// what it shows, so fullPage is Chromium's alone.
export async function saveArtifacts(name, page, { fullPage = false } = {}) {
  await mkdir(ARTIFACTS, { recursive: true });
  const engine = page.engine === 'window' ? '-window' : '';
  const base = path.join(ARTIFACTS, `${safeName(name)}${engine}`);
  await page.screenshot({ path: `${base}.png`, fullPage }).catch(() => {});
  await writeFile(`${base}.console.txt`, (page.consoleLog ?? []).join('\n'));
}

// Waits until the toast reads `text`.
export async function toastSays(page, text) {
  await page.waitForFunction((expected) => document.getElementById('toast')?.textContent === expected, text);
}

// Runs a test body with a fresh page; on failure keeps a screenshot and the
// console log, and always closes the page's context.
export async function withPage(t, stack, pathname, body, options) {
  await runPage(t, await openPage(stack, pathname, options), body);
}

// The same for a page outside the staff app (a guest's phone, a kiosk, a
// public page) opened at `url` in a plain Chromium context. prepare(page)
// runs before the page loads.
export async function withBrowserPage(t, browser, url, body, { context = {}, prepare } = {}) {
  const page = await newLoggedPage(browser, context);
  await prepare?.(page);
  await page.goto(url);
  await runPage(t, page, body);
}

async function runPage(t, page, body) {
  try {
    await body(page);
  } catch (error) {
    await saveArtifacts(`failed-${t.name}`, page, { fullPage: true });
    throw error;
  } finally {
    await page.context().close().catch(() => {});
  }
}

// Node resolves no *.localhost names; a request the page made is fetched
// again through the host's numeric address (the host accepts both names).
export function fetchThroughHost(route) {
  return route.fetch({ url: route.request().url().replace('//tabrix.localhost:', '//127.0.0.1:') });
}

export async function signIn(page, role, { workspace = WORKSPACE, password = DEMO_PASSWORD } = {}) {
  await page.fill('#login-tenant', workspace);
  await page.fill('#login-email', ACCOUNTS[role]);
  await page.fill('#login-password', password);
  await page.click('#login-submit');
}

/** The screen's figure cards as { label: value } (the report's, the overview's). */
export function statCards(page) {
  return page.evaluate(() => Object.fromEntries([...document.querySelectorAll('.stat-card')]
    .map((c) => [c.querySelector('.stat-label').textContent, c.querySelector('.stat-value').textContent])));
}

// Waits until the staff frame is shown and its first refresh has finished.
export async function waitForFrame(page) {
  await page.waitForSelector('.frame[aria-busy="false"]');
}

// Starts the stack's edge again on the same port and data with other
// options (for example --public-origin); sessions and orders survive.
export async function restartEdge(stack, args = []) {
  const { port, dataDir } = stack.edge;
  await stack.edge.stop();
  stack.edge = await startEdge({ dataDir, port, args });
}

// The window with no connection at all, as on a first launch: the host shows
// its setup page. Stop it with stopWindow.
export function startWindowWithoutEdge() {
  return startWindow({ build: BUILD, edgeUrl: null, running });
}
export { stopWindow };
