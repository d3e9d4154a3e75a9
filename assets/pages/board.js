// The pickup board: Preparing and Ready tokens on a TV, polled every 4 s.
// The token in the path is the board's only credential.
import { h, deviceBrandColor, pathCapability, edgeFetch } from '../web/device.js';
import { announcedTokens } from '../rules/service-points.js';

const POLL_MS = 4000;
const HIGHLIGHT_MS = 8000;

const page = {
  token: pathCapability(location.pathname).token,
  answer: null,
  offline: false,
  sound: false,
  audio: null,
  highlighted: new Set(),
  highlightTimer: 0,
  switchedOff: false,
};

const root = document.getElementById('board');

function chime() {
  if (!page.sound) return;
  try {
    page.audio ??= new AudioContext();
    const start = page.audio.currentTime;
    for (const [frequency, offset] of [[880, 0], [1175, 0.25]]) {
      const oscillator = page.audio.createOscillator();
      const gain = page.audio.createGain();
      oscillator.type = 'sine';
      oscillator.frequency.value = frequency;
      gain.gain.setValueAtTime(0.25, start + offset);
      gain.gain.exponentialRampToValueAtTime(0.001, start + offset + 0.5);
      oscillator.connect(gain).connect(page.audio.destination);
      oscillator.start(start + offset);
      oscillator.stop(start + offset + 0.5);
    }
  } catch {
    // A TV without audio still shows the tokens.
  }
}

function enableSound() {
  page.sound = true;
  chime();
  render();
}

function clock() {
  return new Intl.DateTimeFormat(undefined, { hour: '2-digit', minute: '2-digit' }).format(new Date());
}

function tokens(list, emptyText) {
  if (!list.length) return h('p', { class: 'board-empty' }, emptyText);
  return h('ul', { class: 'board-tokens' }, list.map((token) => h('li', {
    class: `board-token${page.highlighted.has(token.number) ? ' is-new' : ''}`,
    'data-token': String(token.number),
  },
  h('span', { class: 'board-number' }, String(token.number)),
  token.type === 'takeaway' ? h('span', { class: 'board-type' }, 'Takeaway') : null)));
}

function render() {
  if (page.switchedOff) {
    root.replaceChildren(h('div', { class: 'board-off' }, h('p', {}, 'This display link is switched off.')));
    return;
  }
  if (!page.answer) return;
  const tenant = page.answer.tenant ?? {};
  const brand = typeof tenant.brand_name === 'string' ? tenant.brand_name : '';
  document.title = `${brand} · Order status`;
  document.documentElement.style.setProperty('--brand', deviceBrandColor(tenant));
  const list = (name) => (Array.isArray(page.answer[name]) ? page.answer[name] : [])
    .filter((token) => Number.isSafeInteger(token?.number));
  root.replaceChildren(
    h('header', { class: 'board-bar' },
      h('h1', { class: 'board-brand' }, brand),
      h('span', { class: 'board-status' },
        page.offline ? h('span', { class: 'board-offline', role: 'status' }, 'Reconnecting…') : null,
        page.sound ? null : h('button', { type: 'button', class: 'board-sound', onclick: enableSound }, 'Tap to enable sound'),
        h('time', { class: 'board-clock' }, clock()))),
    h('div', { class: 'board-columns' },
      h('section', { class: 'board-column is-preparing', 'aria-label': 'Preparing' },
        h('h2', {}, 'Preparing'),
        tokens(list('preparing'), 'All caught up')),
      h('section', { class: 'board-column is-ready', 'aria-label': 'Ready' },
        h('h2', {}, 'Ready', h('span', { class: 'board-note' }, 'Please collect')),
        tokens(list('ready'), 'Nothing waiting'))));
}

async function poll() {
  const answer = await edgeFetch(`/public/boards/${encodeURIComponent(page.token)}`, {
    headers: { Accept: 'application/json' },
  });
  if (answer.status === 404) {
    page.switchedOff = true;
    render();
    return;
  }
  if (!answer.ok || typeof answer.body !== 'object' || answer.body === null) {
    page.offline = true;
  } else {
    const fresh = announcedTokens(page.answer, answer.body);
    if (fresh.length) {
      page.highlighted = new Set(fresh);
      chime();
      clearTimeout(page.highlightTimer);
      page.highlightTimer = setTimeout(() => {
        page.highlighted = new Set();
        render();
      }, HIGHLIGHT_MS);
    }
    page.answer = answer.body;
    page.offline = false;
  }
  render();
  setTimeout(poll, POLL_MS);
}

poll();
