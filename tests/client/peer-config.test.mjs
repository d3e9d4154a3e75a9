import { test } from 'node:test';
import assert from 'node:assert/strict';

import { ApiError, validatePeerConfig, replayableCommand } from '../../assets/web/peer-router.js';

const scope = { tenantId: 'tenant-1', outletId: 'outlet_1', clusterId: 'cluster-A' };
const config = (peers, extra = {}) => ({ ...scope, peers, syntheticLoopback: false, ...extra });
const slot = (index) => `/__tabrix_peers/${index}`;

function refused(input, message) {
  assert.throws(() => validatePeerConfig(input), (error) => {
    assert.ok(error instanceof ApiError);
    assert.equal(error.status, 400);
    assert.equal(error.code, 'invalid_peer_config');
    assert.equal(error.message, message);
    return true;
  }, JSON.stringify(input));
}

test('null or undefined means no HA', () => {
  assert.equal(validatePeerConfig(null), null);
  assert.equal(validatePeerConfig(undefined), null);
});

test('accepts every canonical form the host publishes, with desktop slots as bases', () => {
  const origins = [
    'https://edge.example',
    'https://edge.example.',
    'https://10.0.0.5:8443',
    'https://[2001:db8::1]:8443',
    'https://[::1]',
    'https://xn--80ak6aa92e.com',
    'https://a-b.c-d.example:1',
  ];
  const peers = origins.map((origin, index) => ({ id: `node-${index}`, origin, base: slot(index) }));
  const validated = validatePeerConfig(config(peers));
  assert.deepEqual(validated, { ...scope, syntheticLoopback: false, peers });
  assert.ok(Object.isFrozen(validated) && Object.isFrozen(validated.peers) && Object.isFrozen(validated.peers[0]));

  const loopback = validatePeerConfig(config([
    { id: 'a', origin: 'http://127.0.0.2:8081', base: slot(0) },
    { id: 'b', origin: 'http://[::1]:8082', base: slot(1) },
  ], { syntheticLoopback: true }));
  assert.equal(loopback.syntheticLoopback, true);
});

test('reads origins and bases as the browser does', () => {
  const validated = validatePeerConfig({ ...scope, peers: [
    { id: 'Node-A', origin: 'https://EDGE.Example/' },
    { id: 'node-a', origin: 'https://other.example:8443', base: 'https://other.example:8443' },
    { id: 'c', origin: 'https://third.example', base: null },
  ] });
  assert.equal(validated.syntheticLoopback, false, 'absent means false');
  assert.deepEqual(validated.peers.map(({ origin, base }) => [origin, base]), [
    ['https://edge.example', 'https://edge.example'],
    ['https://other.example:8443', 'https://other.example:8443'],
    ['https://third.example', 'https://third.example'],
  ]);
});

test('refuses bad configurations with the first failing rule', () => {
  const good = { id: 'a', origin: 'https://a.example' };
  const cases = [
    [[], 'HA configuration must contain only public scope and peer settings'],
    ['text', 'HA configuration must contain only public scope and peer settings'],
    [{ ...config([good]), token: 'x' }, 'HA configuration must contain only public scope and peer settings'],
    [config([good], { syntheticLoopback: 'true' }), 'Synthetic loopback mode must be explicit'],
    [config([good], { syntheticLoopback: null }), 'Synthetic loopback mode must be explicit'],
    [{ ...config([]), tenantId: '' }, 'HA configuration requires a fixed tenantId'],
    [{ ...config([good]), outletId: 'a b' }, 'HA configuration requires a fixed outletId'],
    [{ ...config([good]), clusterId: 'x'.repeat(129) }, 'HA configuration requires a fixed clusterId'],
    [config([]), 'Configure 1–7 trusted peers'],
    [config(null), 'Configure 1–7 trusted peers'],
    [config(Array.from({ length: 8 }, (_, i) => ({ id: `p${i}`, origin: `https://p${i}.example` }))), 'Configure 1–7 trusted peers'],
    [config([{ ...good, extra: 1 }]), 'Each peer must be a literal public HTTPS origin'],
    [config([{ id: 'a', origin: 'https://user@a.example' }]), 'Each peer must be a literal public HTTPS origin'],
    [config([{ id: 'a', origin: 'https://a.example?' }]), 'Each peer must be a literal public HTTPS origin'],
    [config([{ id: 'a', origin: 'https://a.example#' }]), 'Each peer must be a literal public HTTPS origin'],
    [config([{ id: 'a', origin: 'https://a.example\\' }]), 'Each peer must be a literal public HTTPS origin'],
    [config([{ id: 'a', origin: ' https://a.example' }]), 'Each peer must be a literal public HTTPS origin'],
    [config([{ id: 'a' }]), 'Each peer must be a literal public HTTPS origin'],
    [config([{ id: 'a', origin: 'a.example' }]), 'Each peer needs a provisioned HTTPS origin'],
    [config([{ id: 'a', origin: 'https://10.1' }]), 'Peer origins must not contain normalized paths, credentials or abbreviated addresses'],
    [config([{ id: 'a', origin: 'https://a.example:0443' }]), 'Peer origins must not contain normalized paths, credentials or abbreviated addresses'],
    [config([{ id: 'a', origin: 'https://a.example/api' }]), 'Peer origins must not contain normalized paths, credentials or abbreviated addresses'],
    [config([{ id: 'a', origin: 'https://[2001:DB8:0:0::1]' }]), 'Peer origins must not contain normalized paths, credentials or abbreviated addresses'],
    [config([{ id: 'a', origin: 'ftp://a.example' }]), 'Peer origins must not contain normalized paths, credentials or abbreviated addresses'],
    [config([{ id: 'a', origin: 'http://a.example' }]), 'Peers require HTTPS; only explicit synthetic numeric loopback may use HTTP'],
    [config([{ id: 'a', origin: 'http://127.0.0.1' }]), 'Peers require HTTPS; only explicit synthetic numeric loopback may use HTTP'],
    [config([{ id: 'a', origin: 'http://localhost' }], { syntheticLoopback: true }), 'Peers require HTTPS; only explicit synthetic numeric loopback may use HTTP'],
    [config([{ id: 'a', origin: 'http://10.0.0.5' }], { syntheticLoopback: true }), 'Peers require HTTPS; only explicit synthetic numeric loopback may use HTTP'],
    [config([{ id: 'a b', origin: 'https://a.example' }]), 'Peer identities and origins must be unique'],
    [config([good, { id: 'a', origin: 'https://b.example' }]), 'Peer identities and origins must be unique'],
    [config([good, { id: 'b', origin: 'https://A.example:443/' }]), 'Peer identities and origins must be unique'],
    [config([{ ...good, base: slot(1) }, { id: 'b', origin: 'https://b.example', base: slot(1) }]), 'Peer base must be its configured origin or its fixed desktop slot'],
    [config([{ ...good, base: 'https://a.example/' }]), 'Peer base must be its configured origin or its fixed desktop slot'],
    [config([{ ...good, base: '' }]), 'Peer base must be its configured origin or its fixed desktop slot'],
  ];
  for (const [input, message] of cases) refused(input, message);
});

test('replayableCommand knows exactly the listed commands', () => {
  const key = 'k'.repeat(8);
  const replayable = [
    ['POST', '/orders'], ['POST', '/cash-shifts'], ['POST', '/auth/logout'], ['POST', '/orders/o1/payments'],
    ['POST', '/tables/t1/payments'], ['POST', '/cash-shifts/s1/close'], ['POST', '/public/tables/tok/orders'],
    ['POST', '/kds/tickets/k1/actions'], ['POST', '/kds/stations'], ['POST', '/inventory/ingredients'],
    ['POST', '/inventory/recipes/m1'], ['POST', '/inventory/ingredients/i1/adjustments'],
    ['POST', '/supplies/purchase-requests'], ['POST', '/supplies/purchase-requests/r1/receipts'],
    ['PATCH', '/orders/o1/status'], ['PATCH', '/kds/stations/s1'], ['PATCH', '/kds/routing/m1'],
    ['PATCH', '/inventory/ingredients/i1'], ['PATCH', '/supplies/purchase-requests/r1'], ['post', '/orders'],
  ];
  for (const [method, path] of replayable) assert.equal(replayableCommand(method, path, key), true, `${method} ${path}`);
  const not = [
    ['POST', '/staff', key], ['POST', '/auth/login', key], ['PATCH', '/settings', key], ['PUT', '/orders', key],
    ['POST', '/orders', 'short'], ['POST', '/orders', 'k'.repeat(129)], ['POST', '/orders', 'has space'],
    ['POST', '/orders', undefined], ['POST', '/orders?x=1', key], ['POST', '/orders/o1/payments/extra', key],
    ['POST', '/orders//payments', key], ['PATCH', '/orders/a/b/status', key], ['GET', '/orders', key],
  ];
  for (const [method, path, k] of not) assert.equal(replayableCommand(method, path, k), false, `${method} ${path} ${k}`);
});
