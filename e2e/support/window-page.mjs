// The page interface of the browser tests, over WebDriver in the Tabrix
// window: the methods listed above ENGINES in fixture.mjs, with Playwright's
// meaning (waiting for the element, then acting), so one test body runs in
// Chromium and in the window alike. Selectors are CSS; "text=…" and
// "css >> text=…" are understood as well.
import { writeFile } from 'node:fs/promises';
import { WebDriverError } from './webdriver.mjs';
import { captureScreen } from './screen.mjs';

const POLL_MS = 50;

// Runs in the page before every script of this file: finds elements by
// selector, decides visibility as Playwright does, and records the console
// and dialogs (dismissed, as Playwright does when nobody handles them).
const PRELUDE = String.raw`
const tabrix = window.__tabrixTest || (() => {
  const log = [];
  const keep = (type, args) => log.push('[' + type + '] ' + args.map((a) => {
    if (typeof a === 'string') return a;
    try { return JSON.stringify(a); } catch { return String(a); }
  }).join(' '));
  for (const type of ['log', 'info', 'warn', 'error', 'debug']) {
    const original = console[type].bind(console);
    console[type] = (...args) => { keep(type === 'warn' ? 'warning' : type, args); original(...args); };
  }
  addEventListener('error', (event) => keep('pageerror', [event.message]));
  addEventListener('unhandledrejection', (event) => keep('pageerror', [String(event.reason?.message ?? event.reason)]));
  window.alert = (message) => { keep('dialog', ['alert: ' + (message ?? '')]); };
  window.confirm = (message) => { keep('dialog', ['confirm: ' + (message ?? '')]); return false; };
  window.prompt = (message) => { keep('dialog', ['prompt: ' + (message ?? '')]); return null; };
  const byText = (root, text) => {
    const quoted = /^(["'])(.*)\1$/.exec(text);
    const wanted = (quoted ? quoted[2] : text).replace(/\s+/g, ' ').trim();
    const matches = (el) => {
      const own = (el.textContent || '').replace(/\s+/g, ' ').trim();
      return quoted ? own === wanted : own.toLowerCase().includes(wanted.toLowerCase());
    };
    const found = [];
    for (const el of root.querySelectorAll('*')) {
      if (['SCRIPT', 'STYLE', 'HEAD'].includes(el.tagName) || !matches(el)) continue;
      // The innermost element holding the text, as Playwright picks it.
      if (![...el.children].some(matches)) found.push(el);
    }
    return found;
  };
  const all = (selector) => {
    let scopes = [document];
    for (const part of selector.split(/\s+>>\s+/)) {
      const next = [];
      for (const scope of scopes) {
        if (part.startsWith('text=')) next.push(...byText(scope, part.slice(5)));
        else next.push(...scope.querySelectorAll(part.startsWith('css=') ? part.slice(4) : part));
      }
      scopes = [...new Set(next)];
    }
    return scopes;
  };
  const visible = (el) => {
    if (!el || !el.isConnected) return false;
    const style = getComputedStyle(el);
    if (style.visibility !== 'visible') return false;
    const box = el.getBoundingClientRect();
    return box.width > 0 && box.height > 0;
  };
  return (window.__tabrixTest = { log, all, first: (s) => all(s)[0] ?? null, visible });
})();
`;

// Wraps a script body so it also hands back what the console recorded.
function wrap(body) {
  return `${PRELUDE}
const result = (() => { ${body} })();
return { value: result, log: tabrix.log.splice(0) };`;
}

const isStale = (error) => error instanceof WebDriverError
  && /stale element|no such element|element not interactable|element click intercepted/.test(error.error);

export class WindowPage {
  constructor(stack) {
    this.stack = stack;
    this.session = stack.session;
    this.origin = stack.host.origin;
    this.engine = 'window';
    this.consoleLog = [];
    this.timeout = 10000;
  }

  setDefaultTimeout(ms) { this.timeout = ms; }

  async run(body, args = []) {
    const answer = await this.session.execute(wrap(body), args);
    if (answer?.log?.length) this.consoleLog.push(...answer.log);
    return answer?.value;
  }

  // Polls check() until it returns something other than undefined.
  async poll(what, check, timeout = this.timeout) {
    const deadline = Date.now() + timeout;
    let lastError;
    for (;;) {
      try {
        const value = await check();
        if (value !== undefined) return value;
      } catch (error) {
        if (!isStale(error)) throw error;
        lastError = error;
      }
      if (Date.now() > deadline) {
        throw new Error(`Timeout ${timeout}ms exceeded: ${what}${lastError ? ` (${lastError.message})` : ''}`);
      }
      await new Promise((resolve) => setTimeout(resolve, POLL_MS));
    }
  }

  absolute(url) { return url.startsWith('/') ? `${this.origin}${url}` : url; }

  async goto(url) {
    await this.session.navigate(this.absolute(url));
    await this.run('return true;');
  }

  async reload() {
    await this.session.refresh();
    await this.run('return true;');
  }

  async goBack() {
    await this.session.back();
  }

  // Sizes the window so that the page gets the given viewport (the window's
  // frame, if any, is added on top).
  async setViewport({ width, height }) {
    const inner = () => this.run('return { width: innerWidth, height: innerHeight };');
    await this.session.setWindowRect({ width, height });
    const got = await inner();
    if (got.width !== width || got.height !== height) {
      const rect = await this.session.windowRect();
      await this.session.setWindowRect({ width: rect.width + width - got.width, height: rect.height + height - got.height });
    }
  }

  url() { return this.session.currentUrl(); }
  title() { return this.session.title(); }
  waitForTimeout(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }

  // The element for a selector once it is attached (and, when asked, visible
  // and enabled), as a WebDriver element reference.
  element(selector, { visible = false, enabled = false, timeout } = {}, what = 'waiting for') {
    return this.poll(`${what} "${selector}"`, async () => {
      const found = await this.run(`
        const el = tabrix.first(arguments[0]);
        if (!el) return undefined;
        if (arguments[1] && !tabrix.visible(el)) return undefined;
        if (arguments[2] && el.matches(':disabled')) return undefined;
        return el;`, [selector, visible, enabled]);
      return found ?? undefined;
    }, timeout);
  }

  // Runs fn(element, arg) in the page once the element is attached.
  async onElement(selector, fn, arg, options) {
    await this.element(selector, options);
    return this.poll(`"${selector}"`, async () => {
      const answer = await this.run(`
        const el = tabrix.first(arguments[0]);
        if (!el) return { missing: true };
        const value = (${fn})(el, arguments[1]);
        return { value: value === undefined ? null : value };`, [selector, arg ?? null]);
      return answer.missing ? undefined : answer.value;
    }, options?.timeout);
  }

  // WebKitGTK's automation cannot synthesise input events under GTK 4
  // ("unsupported operation"), so a click is the page's own: the element
  // must be visible, enabled and the one hit at its centre (as Playwright
  // requires), then it gets the pointer, mouse, focus and click events.
  async click(selector, { timeout } = {}) {
    await this.poll(`clicking "${selector}"`, async () => {
      const outcome = await this.run(`
        const el = tabrix.first(arguments[0]);
        if (!el || !tabrix.visible(el) || el.matches(':disabled')) return 'waiting';
        el.scrollIntoView({ block: 'center', inline: 'center' });
        const box = el.getBoundingClientRect();
        const x = box.left + box.width / 2;
        const y = box.top + box.height / 2;
        const hit = document.elementFromPoint(x, y);
        if (!hit || !(hit === el || el.contains(hit) || (el.control && el.control === hit))) return 'covered';
        const init = { bubbles: true, cancelable: true, composed: true, clientX: x, clientY: y, button: 0, view: window };
        hit.dispatchEvent(new PointerEvent('pointerdown', { ...init, pointerType: 'mouse', isPrimary: true }));
        const down = hit.dispatchEvent(new MouseEvent('mousedown', { ...init, buttons: 1 }));
        if (down) {
          const focusable = hit.closest('input, select, textarea, button, a[href], [tabindex], [contenteditable]');
          if (focusable) focusable.focus(); else if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
        }
        hit.dispatchEvent(new PointerEvent('pointerup', { ...init, pointerType: 'mouse', isPrimary: true }));
        hit.dispatchEvent(new MouseEvent('mouseup', init));
        hit.click();
        return 'clicked';`, [selector]);
      return outcome === 'clicked' ? true : undefined;
    }, timeout);
  }

  async fill(selector, value, { timeout } = {}) {
    await this.element(selector, { visible: true, enabled: true, timeout }, 'filling');
    const problem = await this.onElement(selector, (el, text) => {
      const editable = el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement;
      if (!editable && !el.isContentEditable) return 'Element is not an <input>, <textarea> or [contenteditable] element';
      el.focus();
      if (el.isContentEditable) {
        el.textContent = text;
      } else {
        // The prototype's setter, so frameworks' own value tracking sees the change.
        const proto = el instanceof HTMLInputElement ? HTMLInputElement.prototype : HTMLTextAreaElement.prototype;
        Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, text);
      }
      el.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: text }));
      el.dispatchEvent(new Event('change', { bubbles: true }));
      return '';
    }, value, { timeout });
    if (problem) throw new Error(`fill "${selector}": ${problem}`);
  }

  async selectOption(selector, values, { timeout } = {}) {
    await this.element(selector, { visible: true, enabled: true, timeout }, 'selecting in');
    const wanted = (Array.isArray(values) ? values : [values]).map((v) => (typeof v === 'object' ? v : { value: v, label: v }));
    const chosen = await this.poll(`options ${JSON.stringify(wanted)} in "${selector}"`, () => this.onElement(selector, (el, list) => {
      if (!(el instanceof HTMLSelectElement)) return { error: 'Element is not a <select> element' };
      const options = [...el.options];
      const picked = list.map((w) => options.find((o) => (w.value !== undefined && o.value === w.value)
        || (w.label !== undefined && o.label === w.label) || (w.index !== undefined && o.index === w.index)));
      if (picked.some((o) => !o)) return null;
      for (const o of options) o.selected = picked.includes(o);
      el.dispatchEvent(new Event('input', { bubbles: true }));
      el.dispatchEvent(new Event('change', { bubbles: true }));
      return { values: picked.map((o) => o.value) };
    }, wanted, { timeout }).then((answer) => answer ?? undefined), timeout);
    if (chosen.error) throw new Error(`selectOption "${selector}": ${chosen.error}`);
    return chosen.values;
  }

  async check(selector, { timeout } = {}) {
    if (await this.onElement(selector, (el) => el.checked === true, null, { timeout })) return;
    await this.click(selector, { timeout });
    if (!(await this.onElement(selector, (el) => el.checked === true, null, { timeout }))) {
      throw new Error(`check "${selector}": clicking did not check it`);
    }
  }

  // Key presses are the page's own events too (see click): keydown, the key's
  // default action where the page did not prevent it (typing a character,
  // Enter submitting a form or activating a button or link), keyup.
  async press(selector, key, { timeout } = {}) {
    const parts = key === '+' ? ['+'] : key.split('+').map((part) => part || '+');
    const main = parts.at(-1);
    const modifiers = parts.slice(0, -1);
    await this.onElement(selector, (el, { main, modifiers }) => {
      el.focus();
      const target = document.activeElement ?? el;
      const init = {
        key: main, bubbles: true, cancelable: true, composed: true,
        ctrlKey: modifiers.includes('Control'), shiftKey: modifiers.includes('Shift'),
        altKey: modifiers.includes('Alt'), metaKey: modifiers.includes('Meta'),
        code: main.length === 1 ? `Key${main.toUpperCase()}` : main,
      };
      const proceed = target.dispatchEvent(new KeyboardEvent('keydown', init));
      const plain = !init.ctrlKey && !init.altKey && !init.metaKey;
      if (proceed && plain) {
        const editable = target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement;
        if (main.length === 1 && editable) {
          target.setRangeText(main, target.selectionStart ?? target.value.length, target.selectionEnd ?? target.value.length, 'end');
          target.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: main }));
        } else if (main === 'Enter') {
          if (target instanceof HTMLInputElement && target.form) target.form.requestSubmit();
          else if (target instanceof HTMLButtonElement || target instanceof HTMLAnchorElement) target.click();
        } else if (main === 'Backspace' && editable) {
          const start = target.selectionStart ?? target.value.length;
          const end = target.selectionEnd ?? target.value.length;
          if (start !== end || start > 0) target.setRangeText('', start === end ? start - 1 : start, end, 'end');
          target.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'deleteContentBackward' }));
        }
      }
      target.dispatchEvent(new KeyboardEvent('keyup', init));
      return true;
    }, { main, modifiers }, { timeout });
  }

  async focus(selector, { timeout } = {}) {
    await this.onElement(selector, (el) => { el.focus(); return true; }, null, { timeout });
  }

  textContent(selector, options) { return this.onElement(selector, (el) => el.textContent, null, options); }
  getAttribute(selector, name, options) { return this.onElement(selector, (el, n) => el.getAttribute(n), name, options); }
  inputValue(selector, options) {
    return this.onElement(selector, (el) => ('value' in el ? el.value : null), null, options);
  }
  isEnabled(selector, options) { return this.onElement(selector, (el) => !el.matches(':disabled'), null, options); }
  isDisabled(selector, options) { return this.onElement(selector, (el) => el.matches(':disabled'), null, options); }
  isChecked(selector, options) { return this.onElement(selector, (el) => el.checked === true, null, options); }
  isVisible(selector) {
    return this.run('return tabrix.visible(tabrix.first(arguments[0]));', [selector]);
  }

  // Resolves when the selector reaches the state; a handle for the element
  // when it is attached or visible, null otherwise.
  async waitForSelector(selector, { state = 'visible', timeout } = {}) {
    const states = { attached: 'el', detached: '!el', visible: 'tabrix.visible(el)', hidden: '!tabrix.visible(el)' };
    if (!states[state]) throw new Error(`waitForSelector: unknown state "${state}"`);
    await this.poll(`waiting for "${selector}" to be ${state}`, async () => {
      const reached = await this.run(`const el = tabrix.first(arguments[0]); return Boolean(${states[state]});`, [selector]);
      return reached ? true : undefined;
    }, timeout);
    if (state === 'hidden' || state === 'detached') return null;
    return this.handle(selector);
  }

  handle(selector) {
    return {
      textContent: () => this.textContent(selector),
      getAttribute: (name) => this.getAttribute(selector, name),
      isVisible: () => this.isVisible(selector),
      click: () => this.click(selector),
      $eval: (inner, fn, arg) => this.onElement(`${selector} ${inner}`, fn, arg),
    };
  }

  // fn runs in the page with arg; a promise it returns is awaited. The
  // result must be serialisable.
  async evaluate(fn, arg) {
    const source = typeof fn === 'function' ? `(${fn})` : `(() => (${fn}))`;
    const answer = await this.session.executeAsync(`${PRELUDE}
const done = arguments[arguments.length - 1];
Promise.resolve().then(() => ${source}(arguments[0]))
  .then((value) => done({ value: value === undefined ? null : value, undefined: value === undefined, log: tabrix.log.splice(0) }),
        (error) => done({ error: String(error && error.stack || error), log: tabrix.log.splice(0) }));`, [arg ?? null]);
    if (answer?.log?.length) this.consoleLog.push(...answer.log);
    if (answer?.error) throw new Error(`evaluate: ${answer.error}`);
    return answer?.undefined ? undefined : answer?.value;
  }

  async waitForFunction(fn, arg, { timeout } = {}) {
    const source = typeof fn === 'function' ? `(${fn})` : `(() => (${fn}))`;
    const value = await this.poll(`waitForFunction ${source.slice(0, 80)}`, async () => {
      const result = await this.evaluate(`${source}(${JSON.stringify(arg ?? null)})`);
      return result ? result : undefined;
    }, timeout);
    return { jsonValue: async () => value };
  }

  // The window as the display shows it, once the page has painted; WebKit's
  // own screenshot only where no display can be read.
  async screenshot({ path } = {}) {
    let png;
    const display = this.stack.window?.display;
    if (display) {
      await this.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await this.waitForTimeout(150);
      png = await captureScreen(display, await this.session.windowRect()).catch(() => null);
    }
    png ??= Buffer.from(await this.session.screenshot(), 'base64');
    if (path) await writeFile(path, png);
    return png;
  }

  // Chromium pages close their own context; the window's page stays and is
  // reset by the next openPage.
  context() { return { close: async () => {} }; }
  async close() {}
}
