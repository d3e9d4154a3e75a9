import { test, describe, mock } from 'node:test';
import assert from 'node:assert/strict';

import { ApiError, createApiClient, retryAfterSeconds } from '../../assets/web/peer-router.js';

const json = (status, value) => new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } });
const text = (status, body) => new Response(body, { status, headers: { 'Content-Type': 'text/html' } });
const EDGE_UNREACHABLE = { error: { code: 'edge_unreachable', message: 'Outlet server is unreachable. Keep this order and retry when the local server is available.' } };

// A fetch that records every call and answers from a handler.
function recordingFetch(handler) {
  const calls = [];
  const fetchImpl = async (url, init) => {
    calls.push({ url, init });
    return handler(url, init, calls.length);
  };
  return { calls, fetchImpl };
}

// A fetch that never answers until its signal aborts.
function hangingFetch(started = () => {}) {
  return (url, init) => new Promise((_, reject) => {
    const abort = () => reject(new DOMException('aborted', 'AbortError'));
    init.signal.addEventListener('abort', abort);
    started();
    if (init.signal.aborted) abort();
  });
}

async function rejectsWith(promise, expected) {
  await assert.rejects(promise, (error) => {
    assert.ok(error instanceof ApiError, `not an ApiError: ${error}`);
    for (const [field, value] of Object.entries(expected)) assert.deepEqual(error[field], value, field);
    return true;
  });
}

describe('single edge', () => {
  test('sends one request with the prepared headers and no cache, credentials, redirects or referrer', async () => {
    const { calls, fetchImpl } = recordingFetch(() => json(201, { id: 'o1' }));
    const client = createApiClient({ apiBase: 'https://edge.example/', fetchImpl });
    const answer = await client.request('/orders', { method: 'post', token: 'tok', outlet: 'out', key: 'key-12345', body: { a: 1 } });
    assert.deepEqual(answer, { id: 'o1' });
    assert.equal(calls.length, 1);
    const [{ url, init }] = calls;
    assert.equal(url, 'https://edge.example/api/v1/orders');
    assert.equal(init.method, 'POST');
    assert.equal(init.body, '{"a":1}');
    assert.deepEqual(init.headers, {
      Accept: 'application/json', 'Content-Type': 'application/json', Authorization: 'Bearer tok',
      'X-Outlet-ID': 'out', 'Idempotency-Key': 'key-12345',
    });
    assert.equal(init.cache, 'no-store');
    assert.equal(init.credentials, 'omit');
    assert.equal(init.redirect, 'error');
    assert.equal(init.referrerPolicy, 'no-referrer');

    await client.request('/menu');
    assert.equal(calls[1].url, 'https://edge.example/api/v1/menu');
    assert.deepEqual(calls[1].init.headers, { Accept: 'application/json' });
    assert.equal(calls[1].init.body, undefined);
    assert.deepEqual(client.getConnection(), { phase: 'unknown', peerId: '' });
    assert.equal(client.isHA(), false);
    assert.equal(client.supports('inventory'), true);
  });

  test('answers become errors with the edge message, status and code', async () => {
    const cases = [
      [json(502, EDGE_UNREACHABLE), { status: 502, code: 'edge_unreachable', message: EDGE_UNREACHABLE.error.message, uncertain: true }],
      [json(409, { error: { code: 'version_conflict', message: 'Order changed' } }), { status: 409, code: 'version_conflict', message: 'Order changed', uncertain: false }],
      [json(500, {}), { status: 500, code: '', message: 'Request failed (500)', uncertain: true }],
      [json(403, { error: 'nope' }), { status: 403, code: '', message: 'Request failed (403)', uncertain: false }],
      [text(200, '<html>'), { status: 0, code: '', message: 'The server returned an unreadable response. Its result is not confirmed.', uncertain: true }],
      [text(404, '404 page not found\n'), { status: 404, message: 'The server returned an unreadable response. Its result is not confirmed.', uncertain: false }],
      [new Response(null, { status: 204 }), { status: 0, uncertain: true }],
    ];
    for (const [response, expected] of cases) {
      const { calls, fetchImpl } = recordingFetch(() => response);
      const client = createApiClient({ fetchImpl });
      await rejectsWith(client.request('/orders', { method: 'POST', body: {} }), expected);
      assert.equal(calls.length, 1, 'never retried');
    }
  });

  test('a limit carries its wait from the error, else from Retry-After', async () => {
    const limited = (headers, error) => new Response(JSON.stringify({ error: { code: 'too_many_attempts', message: 'Wait.', ...error } }),
      { status: 429, headers: { 'Content-Type': 'application/json', ...headers } });
    const cases = [
      [limited({ 'Retry-After': '840' }, { retry_after_seconds: 840 }), 840],
      [limited({ 'Retry-After': '90' }, {}), 90],
      [limited({}, { retry_after_seconds: 61 }), 61],
      [limited({ 'Retry-After': 'Fri, 01 Jan 2027 18:42:00 GMT' }, {}), 0],
      [limited({}, {}), 0],
      [json(409, { error: { code: 'version_conflict', message: 'Order changed' } }), 0],
    ];
    for (const [response, seconds] of cases) {
      const { fetchImpl } = recordingFetch(() => response);
      await rejectsWith(createApiClient({ fetchImpl }).request('/auth/login', { method: 'POST', body: {} }),
        { retryAfterSeconds: seconds });
    }
    assert.equal(new ApiError('x').retryAfterSeconds, 0);
  });

  test('reads only a positive whole wait', () => {
    const cases = [
      [{ retry_after_seconds: 30 }, '5', 30],
      [{ retry_after_seconds: 0 }, '5', 5],
      [{ retry_after_seconds: -3 }, ' 12 ', 12],
      [{ retry_after_seconds: 1.5 }, null, 0],
      [{ retry_after_seconds: '30' }, '', 0],
      [undefined, '-4', 0],
      [null, '1e3', 0],
      [undefined, '12345678901', 0],
    ];
    for (const [detail, header, expected] of cases) {
      assert.equal(retryAfterSeconds(detail, header), expected, JSON.stringify([detail, header]));
    }
  });

  test('refuses unsafe paths before sending anything', async () => {
    const { calls, fetchImpl } = recordingFetch(() => json(200, {}));
    const client = createApiClient({ fetchImpl });
    for (const path of ['orders', '//evil.example/x', '/a\\b', '/a/../b', '/./x', '/a/..', '', 42, undefined]) {
      await rejectsWith(client.request(path), { status: 400, code: 'invalid_peer_config', message: 'Invalid API path' });
    }
    assert.equal(calls.length, 0);
    await client.request('/orders?from=../x');
    assert.equal(calls.length, 1, 'dots after the query are the query\'s');
  });

  test('time-out, lost connection, cancel and scope change are told apart', async () => {
    const timeoutClient = createApiClient({ fetchImpl: hangingFetch(), timeoutMs: 20 });
    await rejectsWith(timeoutClient.request('/menu'), {
      status: 0, code: '', message: 'The request timed out. Its result is not yet confirmed. Retry the same request.',
    });

    const lost = createApiClient({ fetchImpl: async () => { throw new TypeError('Failed to fetch'); } });
    await rejectsWith(lost.request('/menu'), {
      status: 0, message: 'Connection lost. Your draft is still here; the request result is not confirmed.', uncertain: true,
    });

    const controller = new AbortController();
    const cancelling = createApiClient({ fetchImpl: hangingFetch(() => controller.abort()) });
    await rejectsWith(cancelling.request('/menu', { signal: controller.signal }), {
      status: 0, code: 'cancelled', message: 'This request was cancelled. Its outcome may require review.',
    });
    await rejectsWith(cancelling.request('/menu', { signal: controller.signal }), { code: 'cancelled' });

    let current = true;
    const scoped = createApiClient({ fetchImpl: async () => { current = false; return json(200, { ok: true }); } });
    await rejectsWith(scoped.request('/orders', { isCurrent: () => current }), {
      status: 409, code: 'scope_changed', message: 'The workspace changed before this request was confirmed.', uncertain: true,
    });

    let client;
    client = createApiClient({ fetchImpl: async () => { client.invalidate(); return json(200, { ok: true }); } });
    await rejectsWith(client.request('/orders'), { code: 'scope_changed' });
    client = createApiClient({ fetchImpl: hangingFetch(() => client.invalidate()), timeoutMs: 20 });
    await rejectsWith(client.request('/orders'), { code: 'scope_changed' }, 'a scope change wins over the time-out');
  });

  test('the body is serialised when the request is made', async () => {
    let release;
    const gate = new Promise((resolve) => { release = resolve; });
    const { calls, fetchImpl } = recordingFetch(async () => { await gate; return json(200, {}); });
    const client = createApiClient({ fetchImpl });
    const body = { items: [{ menu_item_id: 'dosa', quantity: 1 }] };
    const pending = client.request('/orders', { method: 'POST', body });
    body.items[0].quantity = 9;
    body.extra = true;
    release();
    await pending;
    assert.equal(calls[0].init.body, '{"items":[{"menu_item_id":"dosa","quantity":1}]}');
  });
});

// ---- replicated mode ----

const SCOPE = { tenantId: 'tenant-1', outletId: 'outlet-1', clusterId: 'cluster-1' };
const SESSION = { token: 'tok', tenant: { id: 'tenant-1' }, outlets: [{ id: 'outlet-1' }], user: { id: 'u1' } };
const ALL_CAPS = { replicated_idempotency: true, password_login: true, public_ordering: true, inventory: true, reports: true };

// Scripted peers behind the desktop's slots. Each peer: { id, role, caps,
// session (its GET /session answer), down, api(path, init) for the rest }.
function cluster(peers, { strayIdentity = {} } = {}) {
  const config = {
    ...SCOPE,
    peers: peers.map((peer, index) => ({ id: peer.id, origin: `https://${peer.id}.example`, base: `/__tabrix_peers/${index}` })),
    syntheticLoopback: false,
  };
  const calls = [];
  const fetchImpl = async (url, init) => {
    const [, index, path] = /^\/__tabrix_peers\/(\d+)\/api\/v1(.*)$/.exec(url);
    const peer = peers[Number(index)];
    calls.push({ peer: peer.id, path, init });
    if (peer.down) throw new TypeError('Failed to fetch');
    if (path === '/authority') {
      return json(200, {
        mode: 'replicated', tenant_id: SCOPE.tenantId, outlet_id: SCOPE.outletId, cluster_id: SCOPE.clusterId,
        node_id: peer.id, role: peer.role ?? 'Leader', capabilities: peer.caps ?? ALL_CAPS,
        ...strayIdentity[peer.id],
      });
    }
    if (path === '/session') return json(200, peer.session ?? SESSION);
    return peer.api(path, init);
  };
  const client = (extra = {}) => createApiClient({ haConfig: config, fetchImpl, timeoutMs: 200, retryDelayMs: 5, ...extra });
  const sent = (peerId) => calls.filter((call) => call.peer === peerId).map((call) => call.path);
  return { calls, client, sent };
}

const ok = (value = { ok: true }) => () => json(200, value);
const lost = () => { throw new TypeError('network down'); };

describe('replicated mode', () => {
  test('skips a follower for the leader, which becomes preferred', async () => {
    const net = cluster([
      { id: 'node-a', role: 'Follower', api: ok({ from: 'a' }) },
      { id: 'node-b', api: ok({ from: 'b' }) },
    ]);
    const client = net.client();
    const phases = [];
    const unsubscribe = client.subscribe((connection) => phases.push(connection.phase));
    assert.equal(client.supports('reports'), false, 'nothing accepted yet');
    assert.deepEqual(await client.request('/menu', { token: 'tok', outlet: 'outlet-1' }), { from: 'b' });
    assert.deepEqual(client.getConnection(), { phase: 'connected', peerId: 'node-b' });
    assert.deepEqual(phases, ['reconnecting', 'connected']);
    assert.deepEqual(net.sent('node-a'), ['/authority']);
    assert.deepEqual(net.sent('node-b'), ['/authority', '/menu']);
    assert.equal(client.supports('reports'), true);
    assert.equal(client.supports('aggregators'), false);
    assert.equal(client.getAuthority().node_id, 'node-b');
    assert.ok(Object.isFrozen(client.getAuthority().capabilities));

    net.calls.length = 0;
    await client.request('/tables', { token: 'tok', outlet: 'outlet-1' });
    assert.deepEqual(net.calls.map((call) => `${call.peer}${call.path}`), ['node-b/authority', 'node-b/tables']);
    unsubscribe();
    await client.request('/tables', { token: 'tok', outlet: 'outlet-1' });
    assert.equal(phases.length, 4, 'no calls after unsubscribing');
  });

  test('a peer with the wrong identity is excluded and never sees the token', async () => {
    const net = cluster([
      { id: 'node-a', api: ok({ from: 'a' }) },
      { id: 'node-b', api: ok({ from: 'b' }) },
    ], { strayIdentity: { 'node-a': { node_id: 'node-x' } } });
    const client = net.client();
    assert.deepEqual(await client.request('/orders', { token: 'tok', outlet: 'outlet-1' }), { from: 'b' });
    const toA = net.calls.filter((call) => call.peer === 'node-a');
    assert.deepEqual(toA.map((call) => call.path), ['/authority']);
    assert.deepEqual(toA[0].init.headers, { Accept: 'application/json' });
  });

  test('every peer with a wrong identity ends blocked without credentials sent', async () => {
    const net = cluster([{ id: 'node-a' }, { id: 'node-b' }], {
      strayIdentity: { 'node-a': { cluster_id: 'other' }, 'node-b': { mode: 'single' } },
    });
    const client = net.client();
    await rejectsWith(client.request('/orders', { token: 'tok', outlet: 'outlet-1' }), {
      status: 403, code: 'authority_mismatch',
      message: 'A configured peer has the wrong restaurant, outlet, generation or node identity. No credentials were sent to it.',
    });
    assert.equal(client.getConnection().phase, 'blocked');
    assert.ok(net.calls.every((call) => call.path === '/authority' && !call.init.headers.Authorization));
  });

  test('a GET lost on one leader checks the live session on the next, with the configured outlet, and is sent again', async () => {
    const net = cluster([
      { id: 'node-a', api: lost },
      { id: 'node-b', api: ok({ orders: [] }) },
    ]);
    const client = net.client();
    assert.deepEqual(await client.request('/orders', { token: 'tok', outlet: 'outlet-1' }), { orders: [] });
    assert.deepEqual(net.sent('node-b'), ['/authority', '/session', '/orders']);
    const check = net.calls.find((call) => call.peer === 'node-b' && call.path === '/session');
    assert.deepEqual(check.init.headers, { Accept: 'application/json', Authorization: 'Bearer tok', 'X-Outlet-ID': 'outlet-1' });
    assert.deepEqual(client.getConnection(), { phase: 'connected', peerId: 'node-b' });
  });

  test('a live session for another scope stops the failover', async () => {
    const net = cluster([
      { id: 'node-a', api: lost },
      { id: 'node-b', session: { ...SESSION, outlets: [{ id: 'outlet-9' }] }, api: ok() },
    ]);
    const client = net.client();
    await rejectsWith(client.request('/orders', { token: 'tok', outlet: 'outlet-1' }), {
      status: 403, code: 'session_scope_mismatch', message: 'The live session does not match this outlet authority.',
    });
    assert.equal(client.getConnection().phase, 'blocked');
    assert.deepEqual(net.sent('node-b'), ['/authority', '/session']);
  });

  test('POST /orders is replayed with the same bytes and key only between leaders that both promise idempotency', async () => {
    const received = [];
    const net = cluster([
      { id: 'node-a', api: (path, init) => { received.push(init); return json(502, EDGE_UNREACHABLE); } },
      { id: 'node-b', api: (path, init) => { received.push(init); return json(201, { id: 'order-1' }); } },
    ]);
    const client = net.client();
    const body = { table_id: 't1', items: [{ menu_item_id: 'dosa', quantity: 2 }] };
    const pending = client.request('/orders', { method: 'POST', token: 'tok', outlet: 'outlet-1', key: 'order-key-1', body });
    body.items[0].quantity = 20;
    assert.deepEqual(await pending, { id: 'order-1' });
    assert.equal(received.length, 2);
    assert.equal(received[1].body, received[0].body);
    assert.equal(received[1].body, '{"table_id":"t1","items":[{"menu_item_id":"dosa","quantity":2}]}');
    assert.deepEqual(received[1].headers, received[0].headers);
    assert.equal(received[1].headers['Idempotency-Key'], 'order-key-1');
    assert.deepEqual(net.sent('node-b'), ['/authority', '/session', '/orders']);
  });

  test('POST /orders ends outcome_unknown when the next leader does not promise idempotency', async () => {
    const net = cluster([
      { id: 'node-a', api: lost },
      { id: 'node-b', caps: { ...ALL_CAPS, replicated_idempotency: false }, api: ok({ id: 'twice' }) },
    ]);
    const client = net.client();
    await rejectsWith(client.request('/orders', { method: 'POST', token: 'tok', outlet: 'outlet-1', key: 'order-key-1', body: {} }), {
      status: 503, code: 'outcome_unknown', outcomeUnknown: true, uncertain: true,
      message: 'The outcome is unknown. Keep this draft and retry the exact same request when the outlet majority is reachable.',
    });
    assert.equal(client.getConnection().phase, 'unknown_outcome');
    assert.ok(!net.sent('node-b').includes('/orders'), 'never sent to a leader without the promise');
  });

  test('a command whose first leader made no promise is not replayed', async () => {
    const net = cluster([
      { id: 'node-a', caps: { ...ALL_CAPS, replicated_idempotency: false }, api: lost },
      { id: 'node-b', api: ok() },
    ]);
    await rejectsWith(net.client().request('/orders', { method: 'POST', token: 'tok', outlet: 'outlet-1', key: 'order-key-1', body: {} }), {
      code: 'retry_needs_review', outcomeUnknown: true, status: 0,
    });
    assert.deepEqual(net.sent('node-b'), []);
  });

  test('POST /staff lost after dispatch ends at once for review', async () => {
    const net = cluster([{ id: 'node-a', api: lost }, { id: 'node-b', api: ok() }]);
    const client = net.client();
    await rejectsWith(client.request('/staff', { method: 'POST', token: 'tok', outlet: 'outlet-1', key: 'staff-key-1', body: {} }), {
      status: 0, code: 'retry_needs_review', outcomeUnknown: true,
      message: 'This action may have completed. Automatic replay is unavailable; review its outcome before trying again.',
    });
    assert.equal(client.getConnection().phase, 'review');
    assert.deepEqual(net.sent('node-b'), []);
  });

  test('a definite refusal from the leader ends the request with its phase', async () => {
    const cases = [
      [409, 'version_conflict', 'review'],
      [401, 'unauthorized', 'review'],
      [403, 'forbidden', 'blocked'],
      [404, 'not_found', 'review'],
      [422, 'invalid', 'review'],
    ];
    for (const [status, code, phase] of cases) {
      const net = cluster([
        { id: 'node-a', api: () => json(status, { error: { code, message: `refused ${status}` } }) },
        { id: 'node-b', api: ok() },
      ]);
      const client = net.client();
      await rejectsWith(client.request('/orders/o1/status', { method: 'PATCH', token: 'tok', outlet: 'outlet-1', key: 'status-key-1', body: {} }), {
        status, code, message: `refused ${status}`, outcomeUnknown: false,
      });
      assert.equal(client.getConnection().phase, phase, String(status));
      assert.deepEqual(net.sent('node-b'), [], String(status));
    }
  });

  test('a refusal after an ambiguous attempt is marked as possibly completed', async () => {
    const net = cluster([
      { id: 'node-a', api: lost },
      { id: 'node-b', api: () => json(404, { error: { code: 'not_found', message: 'Order not found.' } }) },
    ]);
    await rejectsWith(net.client().request('/orders/o1/payments', { method: 'POST', token: 'tok', outlet: 'outlet-1', key: 'pay-key-01', body: {} }), {
      status: 404, outcomeUnknown: true, uncertain: true,
      message: 'Order not found. An earlier attempt may have completed; review it before creating a replacement request.',
    });
  });

  test('capability gates refuse before anything is dispatched', async () => {
    const cases = [
      ['/inventory/ingredients', { inventory: false }, 'Inventory is unavailable on this replicated authority.'],
      ['/supplies', { inventory: false }, 'Inventory is unavailable on this replicated authority.'],
      ['/public/tables/tok/menu', { public_ordering: false }, 'This operation is unavailable on the configured authority.'],
      ['/auth/login', { password_login: false }, 'This operation is unavailable on the configured authority.'],
    ];
    for (const [path, caps, message] of cases) {
      const net = cluster([{ id: 'node-a', caps: { ...ALL_CAPS, ...caps }, api: ok() }]);
      const client = net.client();
      await rejectsWith(client.request(path), { status: 403, code: 'capability_unavailable', message });
      assert.equal(client.getConnection().phase, 'blocked');
      assert.deepEqual(net.sent('node-a'), ['/authority'], path);
    }
  });

  test('session answers must belong to the configured tenant and outlet', async () => {
    const foreign = { ...SESSION, tenant: { id: 'tenant-2' } };
    const net = cluster([{ id: 'node-a', session: foreign, api: () => json(200, foreign) }]);
    const client = net.client();
    await rejectsWith(client.request('/session', { token: 'tok', outlet: 'outlet-1' }), {
      status: 403, code: 'authority_mismatch', message: 'The session does not match the configured restaurant and outlet.',
    });
    assert.equal(client.getConnection().phase, 'blocked');
    assert.equal(client.getAuthority(), null, 'nothing accepted');
    // A sign-in is a command that was carried out: it is not replayed anywhere.
    await rejectsWith(client.request('/auth/login', { method: 'POST', body: { tenant_slug: 'x', email: 'a@b', password: 'p' } }), {
      status: 403, code: 'retry_needs_review', outcomeUnknown: true,
    });
    assert.equal(client.getConnection().phase, 'review');
  });

  test('an outlet other than the bound one is refused unsent; requests naming no outlet pass', async () => {
    const net = cluster([{ id: 'node-a', api: (path) => json(200, path === '/auth/login' ? SESSION : { open: false }) }]);
    const client = net.client();
    await rejectsWith(client.request('/orders', { token: 'tok', outlet: 'outlet-2' }), {
      status: 403, code: 'authority_mismatch', message: 'This client is bound to a different outlet. No request was sent.',
    });
    assert.equal(net.calls.length, 0);
    assert.deepEqual(await client.request('/auth/login', { method: 'POST', body: { email: 'a@b' } }), SESSION);
    assert.deepEqual(await client.request('/public/signup/config'), { open: false });
    assert.deepEqual(await client.request('/public/tables/tok/menu', { outlet: '' }), { open: false });
  });

  test('no leader within the budget ends no_quorum, which the next request keeps showing', async () => {
    const net = cluster([
      { id: 'node-a', down: true },
      { id: 'node-b', role: 'Follower' },
      { id: 'node-c', down: true },
    ]);
    const client = net.client();
    await rejectsWith(client.request('/menu', { token: 'tok', outlet: 'outlet-1' }), {
      status: 503, code: 'quorum_unavailable', uncertain: true,
      message: 'No reachable outlet majority. Nothing is confirmed; keep your draft and retry when service is restored.',
    });
    assert.equal(client.getConnection().phase, 'no_quorum');
    assert.deepEqual(net.sent('node-a'), ['/authority', '/authority'], 'two passes');

    const phases = [];
    client.subscribe((connection) => phases.push(connection.phase));
    await assert.rejects(client.request('/menu', { token: 'tok', outlet: 'outlet-1' }));
    assert.deepEqual(phases, [], 'stayed no_quorum throughout');
  });

  test('a peer that never answers is bounded by the probe time-out and the request budget', async () => {
    const config = { ...SCOPE, peers: [{ id: 'node-a', origin: 'https://node-a.example', base: '/__tabrix_peers/0' }] };
    let probes = 0;
    const client = createApiClient({ haConfig: config, fetchImpl: hangingFetch(() => { probes += 1; }), timeoutMs: 1000, requestBudgetMs: 60, retryDelayMs: 250 });
    const started = Date.now();
    await rejectsWith(client.request('/menu'), { code: 'quorum_unavailable', status: 503 });
    assert.ok(Date.now() - started < 900, 'the budget, not the hop time-out, ended it');
    assert.equal(probes, 1, 'the pause was cut to the time left, and the window had ended');
  });

  test('the second pass starts after one pause of retryDelayMs', async (t) => {
    t.after(() => mock.timers.reset());
    mock.timers.enable({ apis: ['setTimeout', 'Date'] });
    const net = cluster([{ id: 'node-a', down: true }, { id: 'node-b', down: true }]);
    const settle = () => new Promise((resolve) => setImmediate(resolve));
    const outcome = net.client({ retryDelayMs: 250 }).request('/menu').catch((error) => error);
    await settle();
    assert.equal(net.calls.length, 2, 'first pass');
    mock.timers.tick(249);
    await settle();
    assert.equal(net.calls.length, 2, 'still pausing');
    mock.timers.tick(1);
    await settle();
    assert.equal(net.calls.length, 4, 'second pass');
    assert.equal((await outcome).code, 'quorum_unavailable');
  });

  test('an invalid configuration makes every request throw the same error', async () => {
    let fetched = 0;
    const client = createApiClient({ haConfig: { ...SCOPE, peers: [] }, fetchImpl: async () => { fetched += 1; return json(200, {}); } });
    assert.equal(client.isHA(), true);
    const first = await client.request('/menu').catch((error) => error);
    const second = await client.request('/auth/login', { method: 'POST', body: {} }).catch((error) => error);
    assert.ok(first instanceof ApiError);
    assert.equal(first.code, 'invalid_peer_config');
    assert.equal(first.status, 400);
    assert.equal(first.message, 'Configure 1–7 trusted peers');
    assert.equal(second, first);
    assert.equal(fetched, 0);
    for (const name of ['inventory', 'reports', 'workspace', 'replicated_idempotency']) assert.equal(client.supports(name), false);
  });

  test('a scope change during failover is reported as such and leaves the phase as found', async () => {
    let client;
    const net = cluster([{ id: 'node-a', api: () => { client.invalidate(); return json(200, {}); } }]);
    client = net.client();
    await rejectsWith(client.request('/menu', { token: 'tok', outlet: 'outlet-1' }), { code: 'scope_changed', status: 409 });
    assert.equal(client.getConnection().phase, 'unknown');
  });
});
