import { test, describe } from 'node:test';
import assert from 'node:assert/strict';

import { DESKTOP_SAVE_PATH, isDesktopShell, saveFile, saveUrl } from '../../assets/web/save-file.js';

const desktop = { protocol: 'tabrix:', hostname: 'app' };
const listener = { protocol: 'http:', hostname: 'tabrix.localhost' };
const browser = { protocol: 'https:', hostname: 'edge.outlet.example' };

function jsonResponse(status, body) {
  return new Response(typeof body === 'string' ? body : JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json' },
  });
}

function recordingFetch(answer) {
  const calls = [];
  const fetchImpl = async (url, init) => {
    calls.push({ url, init });
    return typeof answer === 'function' ? answer(url, init) : answer;
  };
  return { calls, fetchImpl };
}

// A document whose links record their attributes and clicks.
function fakeDocument() {
  const events = [];
  const doc = {
    body: { appendChild: (node) => events.push(['append', node]) },
    createElement: (tag) => {
      const node = { tag, click: () => events.push(['click', { ...node }]), remove: () => events.push(['remove']) };
      return node;
    },
  };
  return { doc, events };
}

describe('isDesktopShell', () => {
  test('recognises the window scheme and the listener host name only', () => {
    assert.equal(isDesktopShell(desktop), true);
    assert.equal(isDesktopShell(listener), true);
    assert.equal(isDesktopShell(browser), false);
    assert.equal(isDesktopShell({ protocol: 'http:', hostname: '127.0.0.1' }), false);
    assert.equal(isDesktopShell(undefined), false);
  });
});

describe('saveFile in the desktop', () => {
  test('posts the blob with its type and an encoded name', async () => {
    const { calls, fetchImpl } = recordingFetch(jsonResponse(200, { name: 'Daily report (2).pdf', path: '/h/Downloads/x' }));
    const blob = new Blob(['%PDF'], { type: 'application/pdf' });
    const result = await saveFile(blob, 'Daily report.pdf', { loc: desktop, fetchImpl });
    assert.deepEqual(result, { saved: true, name: 'Daily report (2).pdf', where: 'Downloads' });
    assert.equal(calls.length, 1);
    assert.equal(calls[0].url, `${DESKTOP_SAVE_PATH}?name=Daily%20report.pdf`);
    assert.equal(calls[0].init.method, 'POST');
    assert.equal(calls[0].init.headers['Content-Type'], 'application/pdf');
    // The bytes go as a buffer: the window's web view drops a Blob body.
    assert.deepEqual(new TextDecoder().decode(calls[0].init.body), '%PDF');
  });

  test('sends an untyped blob as octet-stream and keeps the filename when the answer has no name', async () => {
    const { calls, fetchImpl } = recordingFetch(jsonResponse(200, {}));
    const result = await saveFile(new Blob(['x']), 'qr.png', { loc: listener, fetchImpl });
    assert.equal(calls[0].init.headers['Content-Type'], 'application/octet-stream');
    assert.deepEqual(result, { saved: true, name: 'qr.png', where: 'Downloads' });
  });

  test('throws the host message, or a fallback for an unreadable answer', async () => {
    const refused = recordingFetch(jsonResponse(500, { error: { message: 'Downloads folder is unavailable' } }));
    await assert.rejects(saveFile(new Blob(['x'], { type: 'text/csv' }), 'a.csv', { loc: desktop, fetchImpl: refused.fetchImpl }),
      { message: 'Downloads folder is unavailable' });
    const garbled = recordingFetch(jsonResponse(502, '<html>'));
    await assert.rejects(saveFile(new Blob(['x'], { type: 'text/csv' }), 'a.csv', { loc: desktop, fetchImpl: garbled.fetchImpl }),
      { message: 'The file could not be saved' });
  });
});

describe('saveFile in a browser', () => {
  test('clicks a download link and releases the object URL later', async (t) => {
    t.mock.timers.enable({ apis: ['setTimeout'] });
    const revoked = [];
    t.mock.method(URL, 'revokeObjectURL', (url) => revoked.push(url));
    const { doc, events } = fakeDocument();
    const { calls, fetchImpl } = recordingFetch(jsonResponse(200, {}));
    const result = await saveFile(new Blob(['a,b'], { type: 'text/csv' }), 'menu.csv', { loc: browser, fetchImpl, doc });
    assert.deepEqual(result, { saved: true, name: 'menu.csv', where: 'browser' });
    assert.equal(calls.length, 0);
    assert.deepEqual(events.map(([kind]) => kind), ['append', 'click', 'remove']);
    const clicked = events[1][1];
    assert.equal(clicked.tag, 'a');
    assert.equal(clicked.download, 'menu.csv');
    assert.equal(clicked.rel, 'noopener');
    assert.match(clicked.href, /^blob:/);
    t.mock.timers.tick(29999);
    assert.deepEqual(revoked, []);
    t.mock.timers.tick(1);
    assert.deepEqual(revoked, [clicked.href]);
  });
});

describe('saveUrl', () => {
  test('wraps the fetched bytes in a blob of the given type', async () => {
    const { calls, fetchImpl } = recordingFetch((url) =>
      url === '/qr/7.png' ? new Response(new Uint8Array([137, 80, 78, 71])) : jsonResponse(200, { name: 'table-7.png' }));
    const result = await saveUrl('/qr/7.png', 'table-7.png', 'image/png', { loc: desktop, fetchImpl });
    assert.deepEqual(result, { saved: true, name: 'table-7.png', where: 'Downloads' });
    assert.equal(calls[1].init.headers['Content-Type'], 'image/png');
    assert.deepEqual([...new Uint8Array(calls[1].init.body)], [137, 80, 78, 71]);
  });

  test('refuses a failed download without saving', async () => {
    const { calls, fetchImpl } = recordingFetch(new Response('gone', { status: 404 }));
    await assert.rejects(saveUrl('/x.png', 'x.png', 'image/png', { loc: desktop, fetchImpl }),
      { message: 'The file could not be downloaded' });
    assert.equal(calls.length, 1);
  });
});
