// How a soak device talks: the client's own transport over Node's fetch,
// through the host's listener (its key cookie, its origin), and the staff
// screens' retry rules on top: a command whose outcome is uncertain is
// sent again with the same key and bytes, as "Retry" does on the page.
import { createApiClient, ApiError, newKey } from './client.mjs';

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// The times of the round trips through the host, over every device.
export function tripRecorder() {
  const times = [];
  return {
    times,
    record: (ms) => times.push(ms),
    percentile(p) {
      if (times.length === 0) return NaN;
      const sorted = [...times].sort((a, b) => a - b);
      return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
    },
  };
}

// A fetch for the transport: relative addresses go to the host, with its
// key cookie and, for writes, the page's own Origin.
export function hostFetch(host, trips) {
  return async (url, init = {}) => {
    const target = new URL(url, host.origin);
    const headers = { ...init.headers, Cookie: `tabrix_key=${host.key}` };
    if ((init.method ?? 'GET') !== 'GET') headers.Origin = host.origin;
    const started = performance.now();
    const response = await fetch(target, {
      method: init.method, headers, body: init.body, signal: init.signal, redirect: 'manual',
    });
    const text = await response.text();
    trips.record(performance.now() - started);
    return { ok: response.ok, status: response.status, json: async () => JSON.parse(text) };
  };
}

// A plain fetch straight to an edge origin (kiosks, the board, platforms):
// { ok, status, body }, status 0 when nothing came back.
export async function edgeFetch(origin, path, init = {}, timeoutMs = 15000) {
  const signal = AbortSignal.timeout(timeoutMs);
  try {
    const response = await fetch(`${origin}${path}`, { ...init, signal, redirect: 'manual' });
    let body = null;
    try {
      body = JSON.parse(await response.text());
    } catch {
      body = null;
    }
    return { ok: response.ok, status: response.status, body };
  } catch {
    return { ok: false, status: 0, body: null };
  }
}

export function staffClient(host, trips, haConfig) {
  return createApiClient({ apiBase: '', haConfig, fetchImpl: hostFetch(host, trips) });
}

/**
 * One staff device: a signed-in session and its command log. `commands`
 * holds one entry per command the device meant to send: its key(s), body,
 * attempts and outcome ('ok', 'refused' or 'unresolved').
 */
export function staffDevice({ name, role, email, workspace, password, client, run }) {
  const device = { name, role, session: null, outlet: '', log: [], reads: 0, readFailures: 0 };

  async function signIn() {
    for (let attempt = 0; !run.aborted() && attempt < 60; attempt += 1) {
      try {
        const answer = await client.request('/auth/login', {
          method: 'POST', body: { tenant_slug: workspace, email, password },
        });
        device.session = answer;
        device.outlet = answer.outlets?.[0]?.id ?? '';
        return true;
      } catch (error) {
        if (!(error instanceof ApiError)) throw error;
        if (!error.uncertain && error.status !== 429) throw new Error(`${name} cannot sign in: ${error.message}`, { cause: error });
        await sleep(Math.min(5000, 500 * (attempt + 1)));
      }
    }
    return false;
  }

  async function send(path, options) {
    return client.request(path, { ...options, token: device.session?.token, outlet: device.outlet });
  }

  device.signIn = signIn;

  // A read as the screens make it; null when it failed (the screen keeps what it had).
  device.read = async (path) => {
    device.reads += 1;
    try {
      return await send(path, {});
    } catch (error) {
      if (!(error instanceof ApiError)) throw error;
      device.readFailures += 1;
      if (error.status === 401 && !run.aborted()) await signIn();
      return null;
    }
  };

  /**
   * A command. keyed: one key for every attempt; fresh: a new key for each
   * submission (the bill corrections); neither: no key and no replay.
   */
  device.command = async (kind, path, { method = 'POST', body, keying = 'keyed', key: givenKey, tag = '', retryWindowMs, meta } = {}) => {
    const entry = {
      device: name, kind, path, method, tag, keys: [], attempts: 0, outcome: 'pending', error: '',
      uncertainAttempts: 0, sentAt: Date.now(), result: null, body, meta,
    };
    device.log.push(entry);
    run.counts.commands += 1;
    const windowEnds = Date.now() + (retryWindowMs ?? run.retryWindowMs);
    let key = keying === 'none' ? undefined : (givenKey ?? newKey());
    for (;;) {
      if (key && !entry.keys.includes(key)) entry.keys.push(key);
      entry.attempts += 1;
      if (entry.attempts > 1) run.counts.retries += 1;
      try {
        entry.result = await send(path, { method, body, key });
        entry.outcome = 'ok';
        entry.doneAt = Date.now();
        return entry.result;
      } catch (error) {
        if (!(error instanceof ApiError)) throw error;
        entry.error = `${error.status} ${error.code} ${error.message}`.trim();
        if (error.status === 401) {
          // Expired or revoked: sign in again; the pending command stays as it was.
          if (!(await signIn())) break;
          entry.uncertainAttempts += 1;
          continue;
        }
        if (!error.uncertain) {
          entry.outcome = 'refused';
          entry.status = error.status;
          entry.code = error.code;
          entry.doneAt = Date.now();
          return null;
        }
        entry.uncertainAttempts += 1;
        if (keying === 'none' || Date.now() > windowEnds || run.aborted()) break;
        // Someone presses "Retry" a moment later.
        await sleep(run.random.between(400, 2500));
        if (keying === 'fresh') key = newKey();
      }
    }
    entry.outcome = 'unresolved';
    entry.doneAt = Date.now();
    return null;
  };
  return device;
}
