// The one transport of the browser client. With a single edge it sends one
// request with a time-out; with an HA configuration it checks each peer's
// authority before trusting it with credentials and fails over between
// leaders, replaying a command only where a duplicate cannot take effect.

const IDENTIFIER = /^[A-Za-z0-9_-]{1,128}$/;
const REPLAY_KEY = /^[A-Za-z0-9_-]{8,128}$/;
const PEER_ORIGIN = /^(https?):\/\/(\[[0-9a-fA-F:]+\]|[a-zA-Z0-9.-]+)(?::([1-9][0-9]*))?\/?$/;
const NUMERIC_LOOPBACK = /^127\.\d+\.\d+\.\d+$/;
const SLOT_PREFIX = '/__tabrix_peers/';
const PROBE_TIMEOUT_MS = 2000;
const MAX_PEERS = 7;
const CONFIG_KEYS = new Set(['tenantId', 'outletId', 'clusterId', 'peers', 'syntheticLoopback']);
const PEER_KEYS = new Set(['id', 'origin', 'base']);

const MESSAGES = Object.freeze({
  scopeChanged: 'The workspace changed before this request was confirmed.',
  cancelled: 'This request was cancelled. Its outcome may require review.',
  windowEnded: 'The bounded reconnect window ended. Keep the original request for review or retry.',
  unreadable: 'The server returned an unreadable response. Its result is not confirmed.',
  timedOut: 'The request timed out. Its result is not yet confirmed. Retry the same request.',
  connectionLost: 'Connection lost. Your draft is still here; the request result is not confirmed.',
  peerMismatch: 'A configured peer has the wrong restaurant, outlet, generation or node identity. No credentials were sent to it.',
  otherOutlet: 'This client is bound to a different outlet. No request was sent.',
  sessionMismatch: 'The session does not match the configured restaurant and outlet.',
  liveSessionMismatch: 'The live session does not match this outlet authority.',
  unavailable: 'This operation is unavailable on the configured authority.',
  inventoryUnavailable: 'Inventory is unavailable on this replicated authority.',
  quorumTrying: 'A reachable outlet majority is not available yet.',
  quorumFinal: 'No reachable outlet majority. Nothing is confirmed; keep your draft and retry when service is restored.',
  needsReview: 'This action may have completed. Automatic replay is unavailable; review its outcome before trying again.',
  outcomeUnknown: 'The outcome is unknown. Keep this draft and retry the exact same request when the outlet majority is reachable.',
  earlierAttempt: ' An earlier attempt may have completed; review it before creating a replacement request.',
  invalidPath: 'Invalid API path',
});

/**
 * The error of every failed request; `uncertain` says the request may have
 * taken effect; `retryAfterSeconds` (0 when not said) is how long a limit
 * asks the caller to wait.
 */
export class ApiError extends Error {
  constructor(message, { status = 0, code = '', outcomeUnknown = false, retryAfterSeconds = 0 } = {}) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.code = code;
    this.outcomeUnknown = outcomeUnknown;
    this.retryAfterSeconds = retryAfterSeconds;
  }

  /** True when the outcome is not known: keep the request (body and key) for an explicit retry. */
  get uncertain() {
    return this.outcomeUnknown || this.status === 0 || this.status >= 500 || this.code === 'scope_changed';
  }
}

/**
 * The wait a refusal asks for, in whole seconds: the error's
 * `retry_after_seconds`, else a delay-seconds `Retry-After` header; 0 when
 * neither says one. Pure.
 */
export function retryAfterSeconds(detail, header) {
  const stated = detail?.retry_after_seconds;
  if (Number.isSafeInteger(stated) && stated > 0) return stated;
  const written = typeof header === 'string' ? header.trim() : '';
  if (!/^[0-9]{1,9}$/.test(written)) return 0;
  return Number(written);
}

const configError = (message) => new ApiError(message, { status: 400, code: 'invalid_peer_config' });
const isPlainObject = (value) =>
  value !== null && typeof value === 'object' && [Object.prototype, null].includes(Object.getPrototypeOf(value));

function isNumericLoopback(hostname) {
  return hostname === '[::1]' || NUMERIC_LOOPBACK.test(hostname);
}

function validatePeer(peer, index, syntheticLoopback, seenIds, seenOrigins) {
  if (!isPlainObject(peer) || Object.keys(peer).some((key) => !PEER_KEYS.has(key))
      || typeof peer.origin !== 'string' || /[\\\s?#@]/.test(peer.origin)) {
    throw configError('Each peer must be a literal public HTTPS origin');
  }
  let url;
  try {
    url = new URL(peer.origin);
  } catch {
    throw configError('Each peer needs a provisioned HTTPS origin');
  }
  const written = PEER_ORIGIN.exec(peer.origin);
  if (!written || written[2].toLowerCase() !== url.hostname.toLowerCase()) {
    throw configError('Peer origins must not contain normalized paths, credentials or abbreviated addresses');
  }
  const schemeAllowed = url.protocol === 'https:'
    || (url.protocol === 'http:' && syntheticLoopback && isNumericLoopback(url.hostname));
  if (!schemeAllowed || url.username || url.password || url.pathname !== '/' || url.search || url.hash) {
    throw configError('Peers require HTTPS; only explicit synthetic numeric loopback may use HTTP');
  }
  if (typeof peer.id !== 'string' || !IDENTIFIER.test(peer.id) || seenIds.has(peer.id) || seenOrigins.has(url.origin)) {
    throw configError('Peer identities and origins must be unique');
  }
  const slot = `${SLOT_PREFIX}${index}`;
  const base = peer.base ?? url.origin;
  if (base !== url.origin && base !== slot) {
    throw configError('Peer base must be its configured origin or its fixed desktop slot');
  }
  seenIds.add(peer.id);
  seenOrigins.add(url.origin);
  return Object.freeze({ id: peer.id, origin: url.origin, base });
}

/**
 * Validates an HA configuration: the frozen validated copy, or null for
 * null/undefined; throws ApiError `invalid_peer_config`.
 */
export function validatePeerConfig(config) {
  if (config === null || config === undefined) return null;
  if (!isPlainObject(config) || Object.keys(config).some((key) => !CONFIG_KEYS.has(key))) {
    throw configError('HA configuration must contain only public scope and peer settings');
  }
  if (Object.hasOwn(config, 'syntheticLoopback') && typeof config.syntheticLoopback !== 'boolean') {
    throw configError('Synthetic loopback mode must be explicit');
  }
  for (const name of ['tenantId', 'outletId', 'clusterId']) {
    if (typeof config[name] !== 'string' || !IDENTIFIER.test(config[name])) {
      throw configError(`HA configuration requires a fixed ${name}`);
    }
  }
  const { peers } = config;
  if (!Array.isArray(peers) || peers.length < 1 || peers.length > MAX_PEERS) {
    throw configError('Configure 1–7 trusted peers');
  }
  const syntheticLoopback = config.syntheticLoopback === true;
  const seenIds = new Set();
  const seenOrigins = new Set();
  return Object.freeze({
    tenantId: config.tenantId,
    outletId: config.outletId,
    clusterId: config.clusterId,
    syntheticLoopback,
    peers: Object.freeze(peers.map((peer, index) => validatePeer(peer, index, syntheticLoopback, seenIds, seenOrigins))),
  });
}

const SEGMENT = '[^/]+';
const REPLAYABLE = Object.freeze({
  POST: [
    '/orders', '/cash-shifts', '/auth/logout', '/orders/{id}/payments', '/tables/{id}/payments',
    '/cash-shifts/{id}/close', '/public/tables/{id}/orders', '/kds/tickets/{id}/actions', '/kds/stations',
    '/inventory/ingredients', '/inventory/recipes/{id}', '/inventory/ingredients/{id}/adjustments',
    '/supplies/purchase-requests', '/supplies/purchase-requests/{id}/receipts',
  ],
  PATCH: [
    '/orders/{id}/status', '/kds/stations/{id}', '/kds/routing/{id}', '/inventory/ingredients/{id}',
    '/supplies/purchase-requests/{id}',
  ],
});
const REPLAYABLE_PATTERNS = Object.fromEntries(
  Object.entries(REPLAYABLE).map(([method, paths]) => [
    method,
    paths.map((path) => new RegExp(`^${path.replaceAll('{id}', SEGMENT)}$`)),
  ]),
);

/** True for the few commands that may be sent again to another leader with the same key. */
export function replayableCommand(method, path, key) {
  if (typeof key !== 'string' || !REPLAY_KEY.test(key)) return false;
  if (typeof path !== 'string' || path.includes('?')) return false;
  const patterns = REPLAYABLE_PATTERNS[String(method).toUpperCase()];
  return Boolean(patterns && patterns.some((pattern) => pattern.test(path)));
}

function validApiPath(path) {
  if (typeof path !== 'string' || !path.startsWith('/') || path.startsWith('//') || path.includes('\\')) return false;
  return !pathOnly(path).split('/').some((segment) => segment === '.' || segment === '..');
}

function pathOnly(path) {
  const query = path.indexOf('?');
  return query < 0 ? path : path.slice(0, query);
}

function isTransient(error) {
  return error.status === 0 || error.status >= 500;
}

function deepFreeze(value) {
  if (value !== null && typeof value === 'object') {
    const copy = Array.isArray(value) ? value.map(deepFreeze) : Object.fromEntries(Object.entries(value).map(([k, v]) => [k, deepFreeze(v)]));
    return Object.freeze(copy);
  }
  return value;
}

function sessionMatches(config, session) {
  return isPlainObject(session)
    && session.tenant?.id === config.tenantId
    && Array.isArray(session.outlets)
    && session.outlets.some((outlet) => outlet?.id === config.outletId);
}

function authorityMatches(config, peer, authority) {
  return isPlainObject(authority)
    && authority.mode === 'replicated'
    && authority.tenant_id === config.tenantId
    && authority.outlet_id === config.outletId
    && authority.cluster_id === config.clusterId
    && authority.node_id === peer.id
    && isPlainObject(authority.capabilities);
}

function capabilityGate(path, capabilities) {
  const route = pathOnly(path);
  if (route === '/auth/login' && capabilities.password_login !== true) return MESSAGES.unavailable;
  if (route.startsWith('/public/') && capabilities.public_ordering !== true) return MESSAGES.unavailable;
  const inventory = ['/inventory', '/supplies'].some((root) => route === root || route.startsWith(`${root}/`));
  if (inventory && capabilities.inventory !== true) return MESSAGES.inventoryUnavailable;
  return null;
}

function rethrowLater(error) {
  queueMicrotask(() => { throw error; });
}

/**
 * Creates the transport. Options: apiBase (""), haConfig (null), fetchImpl
 * (the page's fetch), timeoutMs (15000), retryDelayMs (250), requestBudgetMs
 * (30000). An invalid haConfig is stored and thrown by every request.
 */
export function createApiClient(options = {}) {
  const {
    apiBase = '',
    haConfig = null,
    fetchImpl = (...args) => globalThis.fetch(...args),
    timeoutMs = 15000,
    retryDelayMs = 250,
    requestBudgetMs = 30000,
  } = options;

  const ha = haConfig !== null && haConfig !== undefined;
  let config = null;
  let storedError = null;
  try {
    config = validatePeerConfig(haConfig);
  } catch (error) {
    storedError = error;
  }
  const base = String(apiBase).replace(/\/$/, '');
  let preferred = 0;
  let accepted = null;
  let connection = Object.freeze({ phase: 'unknown', peerId: '' });
  let revision = 0;
  const listeners = new Set();

  function setPhase(phase, peerId = '') {
    if (connection.phase === phase && connection.peerId === peerId) return;
    connection = Object.freeze({ phase, peerId });
    for (const listener of [...listeners]) {
      try {
        listener(connection);
      } catch (error) {
        // A faulty listener must not turn a finished request into a failure.
        rethrowLater(error);
      }
    }
  }

  // One fetch with its own time-out, linked to the caller's abort.
  async function exchange(target, path, prepared, scope, deadline, hopMs) {
    scope.check();
    let limit = hopMs;
    if (deadline !== undefined) {
      const left = deadline - Date.now();
      if (left <= 0) throw new ApiError(MESSAGES.windowEnded);
      limit = Math.min(hopMs, left);
    }
    const controller = new AbortController();
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, limit);
    const follow = () => controller.abort();
    scope.signal?.addEventListener('abort', follow);
    try {
      let response;
      try {
        response = await fetchImpl(`${target}/api/v1${path}`, {
          method: prepared.method,
          headers: { ...prepared.headers },
          body: prepared.body,
          cache: 'no-store',
          // A page-relative target is the desktop host, whose loopback
          // listener admits only requests with its key cookie and strips
          // every cookie before forwarding; no other origin gets credentials.
          credentials: target.startsWith('/') || target === '' ? 'same-origin' : 'omit',
          redirect: 'error',
          referrer: '',
          referrerPolicy: 'no-referrer',
          signal: controller.signal,
        });
      } catch {
        scope.check();
        throw new ApiError(timedOut ? MESSAGES.timedOut : MESSAGES.connectionLost);
      }
      scope.check();
      let value;
      try {
        value = await response.json();
      } catch {
        scope.check();
        throw new ApiError(MESSAGES.unreadable, { status: response.ok ? 0 : response.status });
      }
      scope.check();
      if (!response.ok) {
        const detail = value?.error;
        const message = typeof detail?.message === 'string' && detail.message !== '' ? detail.message : `Request failed (${response.status})`;
        throw new ApiError(message, {
          status: response.status,
          code: typeof detail?.code === 'string' ? detail.code : '',
          retryAfterSeconds: retryAfterSeconds(detail, response.headers?.get?.('Retry-After')),
        });
      }
      return value;
    } finally {
      clearTimeout(timer);
      scope.signal?.removeEventListener('abort', follow);
    }
  }

  async function replicatedRequest(path, prepared, scope, request) {
    const { method, token, outlet, key } = request;
    if (outlet && outlet !== config.outletId) {
      throw new ApiError(MESSAGES.otherOutlet, { status: 403, code: 'authority_mismatch' });
    }
    const deadline = Date.now() + requestBudgetMs;
    const command = method !== 'GET' && method !== 'HEAD';
    const replayable = replayableCommand(method, path, key);
    const route = pathOnly(path);
    const returnsSession = route === '/auth/login' || route === '/session';
    const phaseBefore = connection;
    if (connection.phase !== 'no_quorum') setPhase('reconnecting');

    const { peers } = config;
    const start = preferred;
    const excluded = new Set();
    let dispatched = false;
    let firstLeaderIdempotent = false;
    let ambiguous = false;
    let lastFailure = null;
    const probe = { method: 'GET', headers: { Accept: 'application/json' }, body: undefined };
    const sessionCheck = {
      method: 'GET',
      // The configured outlet travels with the token: the desktop's peer
      // slots refuse a token without it, and the session is outlet-scoped.
      headers: { Accept: 'application/json', Authorization: `Bearer ${token}`, 'X-Outlet-ID': config.outletId },
      body: undefined,
    };

    try {
      for (let pass = 0; pass < 2; pass += 1) {
        if (pass === 1) {
          const left = deadline - Date.now();
          if (left > 0) {
            await new Promise((resolve) => setTimeout(resolve, Math.min(retryDelayMs, left)));
            scope.check();
          }
        }
        for (let step = 0; step < peers.length; step += 1) {
          const index = (start + step) % peers.length;
          if (excluded.has(index)) continue;
          scope.check();
          const peer = peers[index];
          try {
            const authority = await exchange(peer.base, '/authority', probe, scope, deadline, Math.min(timeoutMs, PROBE_TIMEOUT_MS));
            if (!authorityMatches(config, peer, authority)) {
              throw new ApiError(MESSAGES.peerMismatch, { status: 403, code: 'authority_mismatch' });
            }
            if (authority.role !== 'Leader') {
              lastFailure = new ApiError(MESSAGES.quorumTrying, { status: 503, code: 'quorum_unavailable' });
              continue;
            }
            const promisesIdempotency = authority.capabilities.replicated_idempotency === true;
            if (command && dispatched && (!replayable || !firstLeaderIdempotent || !promisesIdempotency)) break;
            const gate = capabilityGate(path, authority.capabilities);
            if (gate) throw new ApiError(gate, { status: 403, code: 'capability_unavailable' });
            if (token && dispatched) {
              const live = await exchange(peer.base, '/session', sessionCheck, scope, deadline, timeoutMs);
              if (!sessionMatches(config, live)) {
                throw new ApiError(MESSAGES.liveSessionMismatch, { status: 403, code: 'session_scope_mismatch' });
              }
            }
            scope.check();
            if (!dispatched) firstLeaderIdempotent = promisesIdempotency;
            dispatched = true;
            const value = await exchange(peer.base, path, prepared, scope, deadline, timeoutMs);
            if (returnsSession && !sessionMatches(config, value)) {
              throw new ApiError(MESSAGES.sessionMismatch, { status: 403, code: 'authority_mismatch' });
            }
            accepted = deepFreeze(authority);
            preferred = index;
            setPhase('connected', peer.id);
            return value;
          } catch (error) {
            if (!(error instanceof ApiError)) throw error;
            scope.check();
            lastFailure = error;
            const mismatch = error.code === 'authority_mismatch';
            if (mismatch) {
              excluded.add(index);
              if (!dispatched) continue;
            }
            const transient = isTransient(error);
            if (command && dispatched && transient) ambiguous = true;
            if (command && ambiguous && [401, 403, 404].includes(error.status)) {
              error.outcomeUnknown = true;
              error.message += MESSAGES.earlierAttempt;
            }
            if (error.status === 401) {
              setPhase('review');
              throw error;
            }
            if (error.status === 403 && !mismatch) {
              setPhase('blocked');
              throw error;
            }
            if (!transient && !mismatch) {
              setPhase('review');
              throw error;
            }
            if (command && dispatched && (!replayable || !firstLeaderIdempotent)) {
              setPhase('review');
              throw new ApiError(MESSAGES.needsReview, { status: error.status, code: 'retry_needs_review', outcomeUnknown: true });
            }
          }
        }
      }
    } catch (error) {
      // A request that ended with its scope (or was cancelled) says nothing
      // about the peers: leave the phase as this request found it.
      if (error instanceof ApiError && ['scope_changed', 'cancelled'].includes(error.code) && connection.phase === 'reconnecting') {
        setPhase(phaseBefore.phase, phaseBefore.peerId);
      }
      throw error;
    }

    if (ambiguous) {
      setPhase('unknown_outcome');
      throw new ApiError(MESSAGES.outcomeUnknown, { status: 503, code: 'outcome_unknown', outcomeUnknown: true });
    }
    if (lastFailure?.code === 'authority_mismatch') {
      setPhase('blocked');
      throw new ApiError(lastFailure.message, { status: 403, code: 'authority_mismatch' });
    }
    setPhase('no_quorum');
    throw new ApiError(MESSAGES.quorumFinal, { status: 503, code: 'quorum_unavailable' });
  }

  /** Sends one API request; resolves with the answer's JSON value, rejects with ApiError. */
  async function request(path, options = {}) {
    if (storedError) throw storedError;
    if (!validApiPath(path)) throw configError(MESSAGES.invalidPath);
    const { token, outlet, body, key, signal } = options;
    const isCurrent = options.isCurrent ?? (() => true);
    const startRevision = revision;
    const scope = {
      signal,
      check() {
        if (revision !== startRevision || !isCurrent()) {
          throw new ApiError(MESSAGES.scopeChanged, { status: 409, code: 'scope_changed' });
        }
        if (signal?.aborted) throw new ApiError(MESSAGES.cancelled, { code: 'cancelled' });
      },
    };
    scope.check();
    const method = String(options.method ?? 'GET').toUpperCase();
    const headers = { Accept: 'application/json' };
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    if (token) headers.Authorization = `Bearer ${token}`;
    if (outlet) headers['X-Outlet-ID'] = outlet;
    if (key) headers['Idempotency-Key'] = key;
    // Serialised once: every attempt sends these bytes, whatever the caller
    // does to its object afterwards.
    const prepared = Object.freeze({ method, headers: Object.freeze(headers), body: body === undefined ? undefined : JSON.stringify(body) });
    if (!ha) return exchange(base, path, prepared, scope, undefined, timeoutMs);
    return replicatedRequest(path, prepared, scope, { method, token, outlet, key });
  }

  return Object.freeze({
    request,
    /** The last accepted authority description (frozen), or null. */
    getAuthority: () => accepted,
    /** The current connection phase: frozen { phase, peerId }. */
    getConnection: () => connection,
    /** True when an HA configuration was given, valid or not. */
    isHA: () => ha,
    /** Whether the authority offers a capability; always true on a single edge. */
    supports: (name) => !ha || (accepted !== null && Object.hasOwn(accepted.capabilities, name) && accepted.capabilities[name] === true),
    /** Makes every request under way fail at its next check with scope_changed. */
    invalidate: () => { revision += 1; },
    /** Calls the listener with each new connection phase; returns the unsubscribe function. */
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  });
}
