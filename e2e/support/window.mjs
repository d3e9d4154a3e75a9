// The Tabrix window as a browser-test engine: the real `tabrix` program,
// started and driven by WebKitWebDriver under Xvfb (or the display already
// set), with throw-away home folders.
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { mkdtemp, mkdir, rm } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { Session } from './webdriver.mjs';

export const WINDOW_ORIGIN = 'tabrix://app';

function onPath(program) {
  return (process.env.PATH ?? '').split(':').some((dir) => dir && existsSync(path.join(dir, program)));
}

// Whether this machine can run the window engine with the given build.
export function windowAvailable(build) {
  return existsSync(path.join(build, 'tabrix-window.so')) && onPath('WebKitWebDriver')
    && (Boolean(process.env.DISPLAY) || onPath('Xvfb'));
}

async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

function collect(child) {
  let output = '';
  child.stdout?.setEncoding('utf8').on('data', (chunk) => { output += chunk; });
  child.stderr?.setEncoding('utf8').on('data', (chunk) => { output += chunk; });
  return () => output;
}

async function stop(child, graceMs = 3000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), graceMs);
  await exited;
  clearTimeout(timer);
}

// A display of our own, unless one is set already.
async function startDisplay(running) {
  if (process.env.DISPLAY) return { display: process.env.DISPLAY, child: null };
  const child = spawn('Xvfb', ['-displayfd', '1', '-nolisten', 'tcp', '-screen', '0', '1600x1000x24'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  running.add(child);
  child.once('exit', () => running.delete(child));
  const output = collect(child);
  // The display number comes on standard output alone; complaints about
  // displays other programs hold come first on standard error.
  let announced = '';
  const display = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`Xvfb did not start:\n${output()}`));
    }, 20000);
    child.stdout.on('data', (chunk) => {
      announced += chunk;
      const match = announced.match(/^(\d+)\n/);
      if (match) { clearTimeout(timer); resolve(`:${match[1]}`); }
    });
    child.once('exit', (code) => { clearTimeout(timer); reject(new Error(`Xvfb exited (${code}):\n${output()}`)); });
  });
  return { display, child };
}

// The programs the driver started (the window), so none outlives a test run.
function childrenOf(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).flatMap((task) => readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8')
      .split(/\s+/).filter(Boolean).map(Number));
  } catch {
    return [];
  }
}

function alive(pid) {
  try { process.kill(pid, 0); return true; } catch { return false; }
}

async function waitForDriver(base, child, output) {
  const deadline = Date.now() + 20000;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited:\n${output()}`);
    try {
      const answer = await fetch(`${base}/status`);
      if (answer.ok) return;
    } catch { /* not listening yet */ }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`WebKitWebDriver did not start:\n${output()}`);
}

// Starts the window against an edge (none: the host starts in setup);
// `running` tracks processes to kill at exit.
export async function startWindow({ build, edgeUrl, running, printDir, env: extraEnv = {} }) {
  const window = {
    display: null, xvfb: null, driver: null, session: null, home: null, printDir, programs: [], output: () => '',
  };
  try {
    window.home = await mkdtemp(path.join(tmpdir(), 'tabrix-window-home-'));
    const config = path.join(window.home, '.config');
    await mkdir(config, { recursive: true });
    await mkdir(path.join(window.home, 'Downloads'), { recursive: true });
    const shown = await startDisplay(running);
    window.display = shown.display;
    window.xvfb = shown.child;

    const port = await freePort();
    const env = {
      ...process.env,
      DISPLAY: window.display,
      HOME: window.home,
      XDG_CONFIG_HOME: config,
      NO_AT_BRIDGE: '1',
      GTK_A11Y: 'none',
      ...(printDir ? { TABRIX_TEST_PRINT_DIR: printDir } : {}),
      ...extraEnv,
    };
    delete env.TABRIX_EDGE_URL;
    delete env.TABRIX_HA_CONFIG;
    window.driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    running.add(window.driver);
    window.driver.once('exit', () => running.delete(window.driver));
    window.output = collect(window.driver);
    const base = `http://127.0.0.1:${port}`;
    await waitForDriver(base, window.driver, window.output);

    window.session = await Session.create(base, {
      'webkitgtk:browserOptions': {
        binary: path.join(build, 'tabrix'),
        args: ['--automation', ...(edgeUrl ? ['--dev-loopback', '--edge', edgeUrl] : [])],
      },
      unhandledPromptBehavior: 'dismiss',
    });
    window.programs = childrenOf(window.driver.pid);
    await window.session.setTimeouts({ script: 30000, pageLoad: 30000, implicit: 0 });
  } catch (error) {
    await stopWindow(window);
    throw new Error(`${error.message}\n--- window output ---\n${window.output()}`, { cause: error });
  }
  return window;
}

export async function stopWindow(window) {
  if (!window) return;
  await window.session?.delete().catch(() => {});
  await stop(window.driver);
  for (const pid of window.programs ?? []) {
    for (let i = 0; i < 30 && alive(pid); i += 1) await new Promise((resolve) => setTimeout(resolve, 100));
    if (alive(pid)) process.kill(pid, 'SIGKILL');
  }
  await stop(window.xvfb);
  if (window.home) await rm(window.home, { recursive: true, force: true });
}
