// bench/soak: a whole service through the host while the edge dies and
// answers go missing; every invariant checked at the end. Exit status 1 on
// any broken invariant, duplicate or loss.
import { mkdtempSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseOptions, seededRandom } from './options.mjs';
import { DEMO_PASSWORD, edgeNode, freePort, killEverything, resources, startHost, writeHaFile } from './processes.mjs';
import { flakyCallbackReceiver, slowMailServer } from './peers.mjs';
import { staffClient, staffDevice, tripRecorder } from './transport.mjs';
import { menuItemRecord, outletDate } from './client.mjs';
import { directLogin, hostHaConfig, openSignup, prepareOutlet, staffRead } from './setup.mjs';
import { playService, openShift, closeShift } from './devices/service.mjs';
import { currentLeader, faultSchedule } from './faults.mjs';
import { answerOpener, database, runChecks } from './checks.mjs';
import { printTable } from './table.mjs';
import { withinIdle } from './idle.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const BUILD = path.resolve(ROOT, process.env.TABRIX_BUILD ?? 'build');
const WORKSPACE = 'demo';
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Samples until the host is back within the margin of idle, or time runs out.
async function settleHost(pid, idle, waitMs, edgePorts) {
  const until = Date.now() + waitMs;
  let now = resources(pid, edgePorts);
  while (Date.now() < until) {
    if (withinIdle(idle, now)) break;
    await sleep(1000);
    now = resources(pid, edgePorts);
  }
  return now;
}

async function main() {
  const options = parseOptions(process.argv.slice(2));
  if (options.help) {
    console.log(options.help);
    return 0;
  }
  const folder = mkdtempSync(path.join(tmpdir(), 'tabrix-soak-'));
  let keep = false;
  // A broken run keeps its folder (the edge's database, the host's home) for a look.
  const cleanups = [() => (keep ? console.error(`soak: data kept in ${folder}`) : rmSync(folder, { recursive: true, force: true }))];
  let aborted = false;
  let stopAt = Infinity;
  const run = {
    seed: options.seed,
    random: seededRandom(options.seed),
    speed: options.speed,
    serviceMs: (minutes) => (minutes * 60000) / options.speed,
    stopping: () => aborted || Date.now() >= stopAt,
    aborted: () => aborted,
    retryWindowMs: 120000,
    counts: { commands: 0, retries: 0, kills: 0, answerFaults: 0, deviceReads: 0 },
    trips: tripRecorder(),
    failures: [],
    fail(error) {
      run.failures.push(error);
      console.error(`soak: ${error.stack ?? error.message}`);
      aborted = true;
    },
  };
  // Ctrl-C reaches the children too; nothing is left to check, only to end.
  const onSignal = () => {
    killEverything();
    rmSync(folder, { recursive: true, force: true });
    console.error('soak: interrupted; everything it started is stopped');
    process.exit(130);
  };
  process.once('SIGINT', onSignal);
  process.once('SIGTERM', onSignal);

  try {
    const dataDir = path.join(folder, 'data');
    mkdirSync(dataDir, { mode: 0o700 });
    const mailServer = await slowMailServer(run.random.fork());
    cleanups.push(() => mailServer.close());
    const world = {
      tickets: new Map(), servedAt: new Map(), kioskLog: [], webhookLog: [], signupLog: [], secrets: new Map(),
      channels: [], boardStats: { polls: 0, answered: 0, switchedOff: 0, readyTokens: new Set() }, timezone: 'Asia/Kolkata',
    };
    const receiver = await flakyCallbackReceiver(run.random.fork(), (url) => world.secrets.get(url));
    cleanups.push(() => receiver.close());

    const shared = ['--smtp', mailServer.url, '--callback-retry-ms', '500'];
    const nodes = [];
    if (options.ha) {
      for (const id of ['node-a', 'node-b', 'node-c']) {
        nodes.push(edgeNode({ build: BUILD, dataDir, port: await freePort(), nodeId: id,
          extraArgs: [...shared, '--cluster-id', 'soak', '--node-id', id] }));
      }
    } else {
      nodes.push(edgeNode({ build: BUILD, dataDir, port: await freePort(), extraArgs: shared }));
    }
    // The first node seeds the database; the others join it.
    await nodes[0].start();
    for (const node of nodes.slice(1)) await node.start();
    cleanups.push(async () => Promise.all(nodes.map((node) => node.stop())));

    let leader = null;
    world.publicOrigin = async () => {
      if (!leader || !leader.alive()) leader = await currentLeader(nodes);
      return (leader ?? nodes[0]).url;
    };
    world.forgetLeader = () => { leader = null; };
    while (!(await currentLeader(nodes))) await sleep(200);

    const home = path.join(folder, 'home');
    mkdirSync(home);
    const haFile = options.ha ? path.join(folder, 'ha.json') : '';
    if (haFile) writeHaFile(haFile, nodes);
    const host = await startHost({ build: BUILD, home, edgeUrl: nodes[0].url, haFile });
    cleanups.push(() => host.stop());
    let hostExit = '';
    host.child.once('exit', (code, signal) => { if (!host.stopping) hostExit = String(code ?? signal); });
    const haConfig = await hostHaConfig(host);
    const edgePorts = nodes.map((node) => node.port);

    const device = (name, role, email) => staffDevice({
      name, role, email, workspace: WORKSPACE, password: DEMO_PASSWORD, client: staffClient(host, run.trips, haConfig), run,
    });
    const managerDevice = device('manager', 'manager', 'manager@demo.example');
    const devices = {
      manager: managerDevice,
      foh: [0, 1, 2].flatMap((i) => [device(`cashier-${i + 1}`, 'cashier', 'cashier@demo.example'),
        device(`captain-${i + 1}`, 'captain', 'captain@demo.example')]),
      kitchen: [1, 2, 3].map((i) => device(`kitchen-${i}`, 'kitchen', 'kitchen@demo.example')),
      guests: Array.from({ length: 10 }, (_, i) => device(`guest-${i + 1}`, 'guest', '')),
    };
    for (const d of [managerDevice, ...devices.foh, ...devices.kitchen]) {
      if (!(await d.signIn())) throw new Error(`${d.name} could not sign in`);
    }
    const setupNotes = await prepareOutlet(run, world, managerDevice, receiver);
    world.timezone = managerDevice.session.outlets?.[0]?.timezone || 'Asia/Kolkata';
    world.signupOpen = await openSignup(await world.publicOrigin());
    if (!world.signupOpen) setupNotes.push('public sign-up could not be opened');
    await openShift(run, managerDevice);

    const since = new Date(Date.now() - 1000).toISOString();
    await sleep(2000);
    const idle = resources(host.child.pid, edgePorts);
    const started = Date.now();
    stopAt = started + options.minutes * 60000;
    // The menu a screen shows is refreshed now and then (sold-out dishes).
    const menuRefresh = (async () => {
      while (!run.stopping()) {
        await sleep(30000);
        const menu = await managerDevice.read('/menu');
        if (menu) world.menu = menu.items.map(menuItemRecord);
      }
    })();
    const faults = faultSchedule(run, nodes);
    const service = playService(run, world, devices);
    const peak = { threads: 0, fds: 0, rssKb: 0, pooled: 0 };
    const sampler = (async () => {
      while (!run.stopping()) {
        await sleep(2000);
        const now = resources(host.child.pid, edgePorts);
        for (const k of Object.keys(peak)) peak[k] = Math.max(peak[k], now[k]);
      }
    })();
    await Promise.all([faults.running, sampler, menuRefresh]);
    await faults.finish();
    // Commands still being retried finish now that the edge stays up.
    const drained = await Promise.race([service.then(() => true), sleep(run.retryWindowMs + 60000).then(() => false)]);
    if (!drained) {
      aborted = true;
      setupNotes.push('devices did not finish within the retry window');
      await service;
    }
    const loadSeconds = (Date.now() - started) / 1000;
    const shiftClosed = await closeShift(run, managerDevice);
    if (!shiftClosed) setupNotes.push('cash shift could not be closed');

    // Reports of every day the soak touched, and the ingredients as shown.
    const origin = await world.publicOrigin();
    const token = await directLogin(origin, 'manager@demo.example');
    const reports = new Map();
    for (const day of new Set([outletDate(new Date(started), world.timezone), outletDate(new Date(), world.timezone)])) {
      reports.set(day, await staffRead(origin, token, `/reports/daily?date=${day}`));
    }
    const ingredients = (await staffRead(origin, token, '/inventory/ingredients')).ingredients;
    // Let callbacks and mail still queued go out before they are counted.
    await sleep(8000);
    const after = await settleHost(host.child.pid, idle, 60000, edgePorts);
    host.stopping = true;
    await host.stop();
    for (const node of nodes) await node.stop();

    const commands = [...[managerDevice, ...devices.foh, ...devices.kitchen, ...devices.guests].flatMap((d) => d.log),
      ...world.kioskLog, ...world.webhookLog, ...world.signupLog];
    const result = runChecks({ db: database(dataDir), openAnswer: answerOpener(dataDir), world, commands, since, ingredients, reports, receiver, mailServer, timezone: world.timezone });
    result.checks.push({
      name: 'host threads, descriptors, memory back near idle',
      ok: withinIdle(idle, after),
      detail: `threads ${idle.threads}→${after.threads}, fds ${idle.fds}→${after.fds} (pooled edge connections ${idle.pooled}→${after.pooled}, ${after.halfClosed} of them closed by the edge), RSS ${(idle.rssKb / 1024).toFixed(1)}→${(after.rssKb / 1024).toFixed(1)} MB`,
    });
    const crashes = nodes.flatMap((node) => node.crashes.map((crash) => `${node.id || 'edge'} ${crash.code ?? crash.signal}`));
    if (hostExit) crashes.push(`host ${hostExit}`);
    result.checks.push({ name: 'no edge node or host exited on its own', ok: crashes.length === 0, detail: crashes.join(', ') || 'none' });
    for (const node of nodes) for (const crash of node.crashes) console.error(`soak: ${node.id || 'edge'} exited with ${crash.code ?? crash.signal}:\n${crash.output}`);
    printTable({ options, run, loadSeconds, devices, world, commands, result, idle, after, peak, nodes, setupNotes, receiver, mailServer });
    if (run.failures.length) setupNotes.push(`device failures: ${run.failures.map((e) => e.message).join('; ')}`);
    const broken = result.checks.some((c) => !c.ok) || result.duplicates > 0 || result.losses > 0;
    keep = broken || aborted;
    return keep ? 1 : 0;
  } finally {
    for (const cleanup of cleanups.reverse()) {
      try {
        await cleanup();
      } catch {
        // Already gone.
      }
    }
    killEverything();
  }
}

process.on('exit', killEverything);
// Ends the process outright: an idle keep-alive socket must not hold it open.
main().then((code) => process.exit(code), (error) => {
  console.error(`soak: ${error.stack ?? error.message}`);
  killEverything();
  process.exit(2);
});
