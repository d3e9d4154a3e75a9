// The fault schedule: the edge (or the HA leader) killed with SIGKILL and
// restarted every 20–90 s of wall time, and answer faults through the edge's
// /__faults rules: answers lost after the command committed, answers held
// past the client's time-out, and failures before any work.

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const ANSWER_FAULTS = [
  { method: 'POST', path_prefix: '/api/v1/orders', action: 'drop_after_commit' },
  { method: 'PATCH', path_prefix: '/api/v1/orders/', action: 'drop_after_commit' },
  { method: 'POST', path_prefix: '/api/v1/kds/tickets/', action: 'drop_after_commit' },
  { method: 'POST', path_prefix: '/api/v1/public/', action: 'drop_after_commit' },
  { method: 'POST', path_prefix: '/api/v1/tables/', action: 'drop_after_commit' },
  { method: 'POST', path_prefix: '/api/v1/cash-shifts', action: 'drop_after_commit' },
  { method: 'POST', path_prefix: '/hooks/', action: 'drop_after_commit' },
  { method: 'POST', path_prefix: '/api/v1/orders', action: 'delay', delay_ms: 17000 },
  { method: 'PATCH', path_prefix: '/api/v1/orders/', action: 'delay', delay_ms: 16500 },
  { method: 'POST', path_prefix: '/api/v1/kds/tickets/', action: 'delay', delay_ms: 16000 },
  { method: 'GET', path_prefix: '/api/v1/orders', action: 'delay', delay_ms: 16000 },
  { method: 'POST', path_prefix: '/api/v1/orders/', action: 'status', status: 503 },
];

async function json(url, init) {
  try {
    const answer = await fetch(url, { ...init, signal: AbortSignal.timeout(3000) });
    return answer.ok ? await answer.json() : null;
  } catch {
    return null;
  }
}

/** The node that leads now (the only node without HA), or null while none does. */
export async function currentLeader(nodes) {
  if (nodes.length === 1) return nodes[0].alive() ? nodes[0] : null;
  for (const node of nodes) {
    if (!node.alive()) continue;
    const authority = await json(`${node.url}/api/v1/authority`);
    if (authority?.role === 'Leader') return node;
  }
  return null;
}

export function faultSchedule(run, nodes) {
  const random = run.random.fork();
  const counts = run.counts;
  // Rules posted to each node that it has not yet taken.
  const outstanding = new Map(nodes.map((node) => [node, 0]));

  async function settle(node) {
    const listed = await json(`${node.url}/__faults`);
    const left = listed ? listed.rules.reduce((sum, rule) => sum + rule.count, 0) : 0;
    counts.answerFaults += Math.max(0, outstanding.get(node) - left);
    outstanding.set(node, left);
  }

  async function kills() {
    while (!run.stopping()) {
      // Anywhere in 20–90 s, more often early: about 40 kills in half an hour.
      const waitUntil = Date.now() + 20000 + 70000 * random.next() ** 2;
      while (!run.stopping() && Date.now() < waitUntil) await sleep(250);
      if (run.stopping()) break;
      const victim = await currentLeader(nodes) ?? nodes.find((node) => !node.alive() && !node.busy);
      if (!victim || victim.busy) continue;
      victim.busy = true;
      if (victim.alive()) {
        await settle(victim);
        // What the killed node had not yet taken dies with it.
        outstanding.set(victim, 0);
        await victim.kill();
        counts.kills += 1;
      }
      await sleep(random.between(200, 3000));
      await victim.start();
      victim.busy = false;
    }
  }

  // A node that went down by itself is brought back (and counted as a crash).
  async function revive() {
    for (const node of nodes) {
      if (node.alive() || node.busy) continue;
      node.busy = true;
      await node.start();
      node.busy = false;
    }
  }

  async function answers() {
    while (!run.stopping()) {
      await sleep(random.between(4000, 12000));
      if (run.stopping()) break;
      await revive();
      const node = await currentLeader(nodes);
      if (!node) continue;
      const rule = { ...random.pick(ANSWER_FAULTS), count: 1 };
      const answer = await json(`${node.url}/__faults`, {
        method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(rule),
      });
      if (answer !== null) outstanding.set(node, outstanding.get(node) + 1);
    }
  }

  return {
    running: Promise.all([kills(), answers()]),
    // Counts what was taken, then clears what is left so the checks see plain answers.
    async finish() {
      while (nodes.some((node) => node.busy)) await sleep(200);
      await revive();
      for (const node of nodes) {
        await settle(node);
        await fetch(`${node.url}/__faults`, { method: 'DELETE' }).catch(() => {});
        outstanding.set(node, 0);
      }
    },
  };
}
