// The programs under soak: demo edge nodes on fixed loopback ports (so a
// restarted node answers where the host expects it) and the headless host.
// Every child is registered, and killed on exit, Ctrl-C or failure.
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync, readlinkSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import path from 'node:path';
import { randomBytes } from 'node:crypto';

export const DEMO_PASSWORD = 'soak-pass-97531';
const children = new Set();

export function killEverything() {
  for (const child of children) {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  }
}

export async function freePort() {
  const server = createServer();
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address();
  await new Promise((done) => server.close(done));
  return port;
}

// Starts a program and resolves once a line of its output matches `ready`.
function start(file, args, { env = process.env, ready, label, timeoutMs = 30000 }) {
  return new Promise((resolve, reject) => {
    const child = spawn(file, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    children.add(child);
    child.once('exit', () => children.delete(child));
    let output = '';
    const timer = setTimeout(() => fail(`${label} did not start within ${timeoutMs} ms`), timeoutMs);
    function fail(message) {
      clearTimeout(timer);
      child.kill('SIGKILL');
      reject(new Error(`${message}\n--- ${label} output ---\n${output.slice(-4000)}`));
    }
    child.once('error', (error) => fail(error.message));
    child.once('exit', (code, signal) => fail(`${label} exited early (${code ?? signal})`));
    const onData = (chunk) => {
      output += chunk;
      if (output.length > 65536) output = output.slice(-32768);
      const match = output.match(ready);
      if (match) {
        clearTimeout(timer);
        child.removeAllListeners('exit');
        child.once('exit', () => children.delete(child));
        resolve({ child, match, output: () => output });
      }
    };
    child.stdout.setEncoding('utf8').on('data', onData);
    child.stderr.setEncoding('utf8').on('data', onData);
  });
}

function exited(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => child.once('exit', done));
}

export async function stopChild(child, graceMs = 5000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), graceMs);
  await exited(child);
  clearTimeout(timer);
}

// One edge node; `restart()` brings it back on the same port and data.
export function edgeNode({ build, dataDir, port, extraArgs = [], nodeId = '' }) {
  const url = `http://127.0.0.1:${port}`;
  const args = ['--listen', `127.0.0.1:${port}`, '--data', dataDir, '--demo-password', DEMO_PASSWORD,
    '--faults', ...extraArgs];
  const node = {
    id: nodeId, url, port, dataDir, child: null, kills: 0, busy: false,
    // Exits nobody asked for, with the end of the node's output.
    crashes: [],
    async start() {
      // A killed node's port can take a moment to be free again.
      for (let attempt = 1; ; attempt += 1) {
        try {
          const started = await start(path.join(build, 'tabrix-demo-edge'), args,
            { ready: /Listening on http:\/\/127\.0\.0\.1:\d+/, label: `demo edge ${nodeId || ''}`.trim() });
          node.child = started.child;
          started.child.once('exit', (code, signal) => {
            if (node.child !== started.child || started.child.expected) return;
            node.crashes.push({ code, signal, output: started.output().slice(-2000) });
            node.child = null;
          });
          return node;
        } catch (error) {
          if (attempt >= 5) throw error;
          await new Promise((done) => setTimeout(done, 500 * attempt));
        }
      }
    },
    async kill() {
      if (!node.child) return;
      node.child.expected = true;
      node.child.kill('SIGKILL');
      await exited(node.child);
      node.child = null;
      node.kills += 1;
    },
    alive: () => Boolean(node.child && node.child.exitCode === null && node.child.signalCode === null),
    stop() {
      if (node.child) node.child.expected = true;
      return stopChild(node.child);
    },
  };
  return node;
}

// The host, headless, with a fixed access key handed over in the environment.
export async function startHost({ build, home, edgeUrl, haFile }) {
  const key = randomBytes(24).toString('hex');
  const args = ['--listen', '127.0.0.1:0', '--dev-loopback', ...(haFile ? ['--ha-config', haFile] : ['--edge', edgeUrl])];
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), TABRIX_LISTEN_KEY: key };
  for (const name of ['TABRIX_EDGE_URL', 'TABRIX_HA_CONFIG', 'DISPLAY', 'WAYLAND_DISPLAY']) delete env[name];
  const { child, match } = await start(path.join(build, 'tabrix'), args,
    { env, ready: /Open http:\/\/tabrix\.localhost:(\d+)\/__tabrix_open/, label: 'tabrix host' });
  return { child, origin: `http://127.0.0.1:${match[1]}`, key, stop: () => stopChild(child) };
}

export function writeHaFile(file, nodes) {
  const config = {
    tenantId: 'tnt_demo', outletId: 'out_indiranagar', clusterId: 'soak',
    peers: nodes.map((node) => ({ id: node.id, origin: node.url })),
    syntheticLoopback: true,
  };
  writeFileSync(file, JSON.stringify(config, null, 2));
  return config;
}

// Remote port and state of the process's TCP sockets, by socket inode.
function socketPeers(pid) {
  const peers = new Map();
  for (const table of ['tcp', 'tcp6']) {
    let text;
    try {
      text = readFileSync(`/proc/${pid}/net/${table}`, 'utf8');
    } catch {
      continue;
    }
    for (const line of text.split('\n').slice(1)) {
      const fields = line.trim().split(/\s+/);
      if (fields.length < 10) continue;
      peers.set(fields[9], { port: parseInt(fields[2].split(':')[1], 16), state: fields[3] });
    }
  }
  return peers;
}

/**
 * Threads, descriptors and resident memory of a running process; `pooled`
 * counts the descriptors that are sockets to one of `edgePorts` (the
 * proxy's kept-alive connections to the edge), `halfClosed` those of them
 * the edge already closed (CLOSE_WAIT).
 */
export function resources(pid, edgePorts = []) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(status.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm'))?.[1] ?? NaN);
  const peers = socketPeers(pid);
  let fds = 0;
  let pooled = 0;
  let halfClosed = 0;
  for (const fd of readdirSync(`/proc/${pid}/fd`)) {
    fds += 1;
    let link;
    try {
      link = readlinkSync(`/proc/${pid}/fd/${fd}`);
    } catch {
      continue;
    }
    const inode = link.match(/^socket:\[(\d+)\]$/)?.[1];
    const peer = inode && peers.get(inode);
    if (peer && edgePorts.includes(peer.port)) {
      pooled += 1;
      if (peer.state === '08') halfClosed += 1;
    }
  }
  return { threads: field('Threads'), rssKb: field('VmRSS'), fds, pooled, halfClosed };
}
