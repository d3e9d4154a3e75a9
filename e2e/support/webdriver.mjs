// A small W3C WebDriver client over fetch: only the commands the window's
// page object needs. The protocol is plain JSON over HTTP, so no dependency.

export class WebDriverError extends Error {
  constructor(status, error, message) {
    super(`${error}: ${message}`);
    this.status = status;
    this.error = error;
  }
}

// Scripts and page loads are cut at 30 s by the session's own timeouts; a
// command that outlasts this has hung the driver and fails rather than
// holding the test for the five minutes fetch would wait.
const COMMAND_MS = 60000;

async function call(base, method, path, body) {
  const answer = await fetch(`${base}${path}`, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(COMMAND_MS),
  }).catch((error) => {
    throw error.name === 'TimeoutError'
      ? new WebDriverError(0, 'no answer', `${method} ${path} gave no answer within ${COMMAND_MS / 1000} s`)
      : error;
  });
  const text = await answer.text();
  let json;
  try { json = text ? JSON.parse(text) : {}; } catch { json = { value: { error: 'unreadable answer', message: text } }; }
  const value = json.value ?? null;
  if (!answer.ok || (value && typeof value === 'object' && typeof value.error === 'string')) {
    throw new WebDriverError(answer.status, value?.error ?? `HTTP ${answer.status}`, value?.message ?? text);
  }
  return value;
}

// One session of a driver listening at `base` (http://127.0.0.1:PORT).
export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async create(base, capabilities) {
    const value = await call(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } });
    return new Session(base, value.sessionId);
  }

  command(method, path, body) {
    return call(this.base, method, `/session/${this.id}${path}`, body);
  }

  delete() { return call(this.base, 'DELETE', `/session/${this.id}`); }
  setTimeouts(timeouts) { return this.command('POST', '/timeouts', timeouts); }
  navigate(url) { return this.command('POST', '/url', { url }); }
  currentUrl() { return this.command('GET', '/url'); }
  refresh() { return this.command('POST', '/refresh', {}); }
  back() { return this.command('POST', '/back', {}); }
  title() { return this.command('GET', '/title'); }
  execute(script, args = []) { return this.command('POST', '/execute/sync', { script, args }); }
  executeAsync(script, args = []) { return this.command('POST', '/execute/async', { script, args }); }
  screenshot() { return this.command('GET', '/screenshot'); }
  windowRect() { return this.command('GET', '/window/rect'); }
  setWindowRect(rect) { return this.command('POST', '/window/rect', rect); }
  windowHandles() { return this.command('GET', '/window/handles'); }
  switchToWindow(handle) { return this.command('POST', '/window', { handle }); }
}
