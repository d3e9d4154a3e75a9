// The one table a soak run prints (Markdown, so it pastes into notes as is).

const ms = (value) => (Number.isFinite(value) ? `${Math.round(value)} ms` : '–');
const mb = (kb) => `${(kb / 1024).toFixed(1)} MB`;

export function printTable({ options, run, loadSeconds, devices, world, commands, result, idle, after, peak, nodes, setupNotes, receiver, mailServer }) {
  const outcomes = { ok: 0, refused: 0, unresolved: 0 };
  const kinds = new Map();
  for (const entry of commands) {
    outcomes[entry.outcome] = (outcomes[entry.outcome] ?? 0) + 1;
    kinds.set(entry.kind, (kinds.get(entry.kind) ?? 0) + 1);
  }
  const reads = [devices.manager, ...devices.foh, ...devices.kitchen, ...devices.guests]
    .reduce((sum, d) => sum + d.reads, 0) + run.counts.deviceReads;
  const rows = [
    ['mode', options.ha ? `HA, ${nodes.length} edge nodes` : 'single edge'],
    ['seed · speed', `${options.seed} · ${options.speed}×`],
    ['wall minutes of load', (loadSeconds / 60).toFixed(1)],
    ['service minutes played', ((loadSeconds / 60) * options.speed).toFixed(0)],
    ['devices', `${devices.foh.length} cashier/captain, ${devices.kitchen.length} kitchen, ${devices.guests.length} guest links, `
      + `${world.kioskPoints.length} kiosks, 1 board, ${world.channels.length} platforms, 1 manager, sign-up visitors`],
    ['commands sent', `${run.counts.commands} (ok ${outcomes.ok}, refused ${outcomes.refused}, unresolved ${outcomes.unresolved})`],
    ['commands by kind', [...kinds].map(([kind, n]) => `${kind} ${n}`).join(', ')],
    ['reads', String(reads)],
    ['retries', String(run.counts.retries)],
    ['edge kills (SIGKILL)', String(run.counts.kills)],
    ['answer faults taken (lost, held, failed)', String(run.counts.answerFaults)],
    ['callbacks: received · refused · stalled · reset', `${receiver.received.length} · ${receiver.stats.refused} · ${receiver.stats.stalled} · ${receiver.stats.reset}`],
    ['mail messages accepted', String(mailServer.messages.length)],
    ['board polls answered', `${world.boardStats.answered} of ${world.boardStats.polls}`],
    ...result.checks.map((check) => [check.name, `${check.ok ? 'held' : '**BROKEN**'} · ${check.detail}`]),
    ['number series', result.series.join(', ') || '–'],
    ['cancelled numbered orders', result.cancelled.length ? `${result.cancelled.length}: ${result.cancelled.slice(0, 8).join(', ')}${result.cancelled.length > 8 ? ', …' : ''}` : 'none'],
    ['duplicates', String(result.duplicates)],
    ['losses', String(result.losses)],
    ['round trips through the host p50 / p95 / p99', `${ms(run.trips.percentile(50))} / ${ms(run.trips.percentile(95))} / ${ms(run.trips.percentile(99))} (${run.trips.times.length})`],
    ['host threads idle · peak · after', `${idle.threads} · ${peak.threads} · ${after.threads}`],
    ['host descriptors idle · peak · after', `${idle.fds} · ${peak.fds} · ${after.fds}`],
    ['host memory (RSS) idle · peak · after', `${mb(idle.rssKb)} · ${mb(peak.rssKb)} · ${mb(after.rssKb)}`],
  ];
  if (setupNotes.length) rows.push(['notes', setupNotes.join('; ')]);
  const unresolved = commands.filter((e) => e.outcome === 'unresolved').slice(0, 5);
  if (unresolved.length) rows.push(['unresolved (first)', unresolved.map((e) => `${e.device} ${e.kind}: ${e.error ?? ''}`).join('; ')]);
  const refusedKinds = new Map();
  for (const e of commands.filter((c) => c.outcome === 'refused')) {
    const k = `${e.kind} ${e.status ?? ''} ${e.code ?? ''}`.trim();
    refusedKinds.set(k, (refusedKinds.get(k) ?? 0) + 1);
  }
  if (refusedKinds.size) rows.push(['refusals', [...refusedKinds].map(([k, n]) => `${k} ×${n}`).join(', ')]);
  console.log('| soak | result |\n|---|---|');
  for (const [name, value] of rows) console.log(`| ${name} | ${String(value).replaceAll('|', '\\|')} |`);
}
