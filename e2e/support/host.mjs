// A self-contained launcher for browser tests of the host: the built program
// on a loopback port with its own home and configuration folders, Chromium
// through playwright-core, and a local HTTPS edge trusted through a test CA.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { createServer as createTcpServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

const BUILD = resolve(process.env.TABRIX_BUILD || 'build');
const READY_TIMEOUT_MS = 20000;

export function tempFolder(prefix) {
  return mkdtempSync(join(tmpdir(), `tabrix-e2e-${prefix}-`));
}

// A test CA and a certificate for 127.0.0.1, made with the openssl CLI.
export function makeTestCa(dir) {
  const run = (...args) => execFileSync('openssl', args, { cwd: dir, stdio: 'pipe' });
  run('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '2',
    '-subj', '/CN=Tabrix test CA', '-keyout', 'ca.key', '-out', 'ca.pem');
  run('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
    '-subj', '/CN=127.0.0.1', '-keyout', 'edge.key', '-out', 'edge.csr');
  writeFileSync(join(dir, 'edge.ext'), 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n');
  run('x509', '-req', '-in', 'edge.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
    '-days', '2', '-extfile', 'edge.ext', '-out', 'edge.pem');
  return {
    caFile: join(dir, 'ca.pem'),
    cert: readFileSync(join(dir, 'edge.pem')),
    key: readFileSync(join(dir, 'edge.key')),
  };
}

// An HTTPS edge on 127.0.0.1 whose /healthz answers 200; everything else 404.
export async function startHealthyEdge(ca) {
  const server = createServer({ cert: ca.cert, key: ca.key }, (req, res) => {
    const healthy = req.url === '/healthz';
    res.writeHead(healthy ? 200 : 404, { 'Content-Type': 'application/json' });
    res.end(healthy ? '{"status":"ok"}' : '{"error":{"code":"not_found","message":"Not found"}}');
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return {
    origin: `https://127.0.0.1:${server.address().port}`,
    stop: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
  };
}

// A loopback port on which nothing listens.
export async function closedPort() {
  const server = createTcpServer();
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address();
  await new Promise((done) => server.close(done));
  return port;
}

// Starts `tabrix --listen 127.0.0.1:0 …` and waits for its two ready lines.
// `home` holds the configuration folder (home/config) and Downloads.
export async function startHost({ home, args = [], env = {} }) {
  mkdirSync(join(home, 'config'), { recursive: true });
  // No file manager helpers on PATH, so a save never opens a window here.
  const emptyPath = join(home, 'no-helpers');
  mkdirSync(emptyPath, { recursive: true });
  const childEnv = { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, 'config'), PATH: emptyPath, ...env };
  for (const name of ['TABRIX_EDGE_URL', 'TABRIX_HA_CONFIG', 'TABRIX_LISTEN_KEY', 'DISPLAY', 'WAYLAND_DISPLAY']) {
    if (!(name in env)) delete childEnv[name];
  }
  const child = spawn(join(BUILD, 'tabrix'), ['--listen', '127.0.0.1:0', ...args], {
    env: childEnv,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((done) => child.once('exit', done));

  const lines = createInterface({ input: child.stdout });
  const ready = new Promise((done, failed) => {
    const seen = [];
    lines.on('line', (line) => {
      seen.push(line);
      if (seen.length === 2) done(seen);
    });
    exited.then((code) => failed(new Error(`tabrix exited with ${code}: ${stderr}`)));
    setTimeout(() => failed(new Error(`tabrix did not become ready: ${stderr}`)), READY_TIMEOUT_MS).unref();
  });

  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    }
  };
  try {
    const [, openLine] = await ready;
    const openUrl = openLine.replace(/^Open /, '');
    return { openUrl, origin: new URL(openUrl).origin, stop, stderr: () => stderr };
  } catch (error) {
    await stop();
    throw error;
  }
}

// Chromium with a fresh profile; stop() closes it and removes the profile.
export async function startBrowser() {
  const profile = tempFolder('profile');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run'],
  });
  return {
    context,
    page: context.pages()[0] || await context.newPage(),
    stop: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
