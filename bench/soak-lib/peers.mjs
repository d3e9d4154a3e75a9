// The outside world the edge talks to during the soak: a slow mail server
// and a delivery platform's flaky status-callback receiver, both on loopback.
import { createServer as createTcpServer } from 'node:net';
import { createServer as createHttpServer } from 'node:http';
import { createHmac, timingSafeEqual } from 'node:crypto';

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// A minimal SMTP server that answers every command late and now and then
// stalls; it keeps each message it accepted.
export async function slowMailServer(random) {
  const messages = [];
  const sockets = new Set();
  const server = createTcpServer((socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    socket.on('error', () => {});
    socket.setEncoding('utf8');
    let buffer = '';
    let data = null;
    let busy = Promise.resolve();
    const reply = (text) => {
      busy = busy.then(async () => {
        await sleep(random.chance(0.05) ? random.between(3000, 6000) : random.between(100, 600));
        if (!socket.destroyed) socket.write(`${text}\r\n`);
      });
    };
    reply('220 soak-mail ESMTP');
    socket.on('data', (chunk) => {
      buffer += chunk;
      for (;;) {
        if (data !== null) {
          const end = buffer.indexOf('\r\n.\r\n');
          if (end < 0) return;
          data += buffer.slice(0, end);
          buffer = buffer.slice(end + 5);
          messages.push({ at: Date.now(), text: data });
          data = null;
          reply('250 queued');
          continue;
        }
        const line = buffer.indexOf('\r\n');
        if (line < 0) return;
        const command = buffer.slice(0, line);
        buffer = buffer.slice(line + 2);
        const verb = command.slice(0, 4).toUpperCase();
        if (verb === 'EHLO' || verb === 'HELO') reply('250 soak-mail');
        else if (verb === 'DATA') {
          data = '';
          reply('354 end with <CRLF>.<CRLF>');
        } else if (verb === 'QUIT') {
          reply('221 bye');
          busy = busy.then(() => socket.end());
        } else reply('250 ok');
      }
    });
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return {
    url: `smtp://127.0.0.1:${server.address().port}`,
    messages,
    close: () => new Promise((done) => {
      for (const socket of sockets) socket.destroy();
      server.close(done);
    }),
  };
}

// Receives signed status callbacks; fails, stalls or drops some of them.
export async function flakyCallbackReceiver(random, secretOf) {
  const received = [];
  const stats = { refused: 0, stalled: 0, reset: 0, badSignature: 0 };
  const server = createHttpServer((request, response) => {
    let body = '';
    request.setEncoding('utf8');
    request.on('data', (chunk) => { body += chunk; });
    request.on('end', async () => {
      const draw = random.next();
      if (draw < 0.15) {
        stats.refused += 1;
        response.writeHead(503, { 'content-type': 'application/json' }).end('{"error":"busy"}');
        return;
      }
      if (draw < 0.2) {
        stats.reset += 1;
        request.socket.destroy();
        return;
      }
      if (draw < 0.25) {
        stats.stalled += 1;
        await sleep(random.between(5000, 15000));
      }
      const signed = checkSignature(request.headers, body, secretOf(request.url));
      if (!signed) stats.badSignature += 1;
      let event;
      try {
        event = JSON.parse(body);
      } catch {
        event = null;
      }
      received.push({ at: Date.now(), path: request.url, signed, event, eventId: request.headers['x-tabrix-event-id'] });
      if (!response.destroyed) response.writeHead(200, { 'content-type': 'application/json' }).end('{"ok":true}');
    });
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return {
    url: (provider) => `http://127.0.0.1:${server.address().port}/callbacks/${provider}`,
    received,
    stats,
    close: () => new Promise((done) => {
      server.closeAllConnections();
      server.close(done);
    }),
  };
}

function checkSignature(headers, body, secret) {
  const timestamp = headers['x-tabrix-timestamp'];
  const eventId = headers['x-tabrix-event-id'];
  const given = String(headers['x-tabrix-signature'] ?? '');
  if (!secret || !timestamp || !eventId || !given.startsWith('sha256=')) return false;
  const expected = createHmac('sha256', secret).update(`${timestamp}.${eventId}.${body}`).digest('hex');
  const a = Buffer.from(given.slice(7));
  const b = Buffer.from(expected);
  return a.length === b.length && timingSafeEqual(a, b);
}

export function signWebhook(secret, eventId, body, timestamp = Math.floor(Date.now() / 1000)) {
  const signature = createHmac('sha256', secret).update(`${timestamp}.${eventId}.${body}`).digest('hex');
  return {
    'content-type': 'application/json',
    'x-tabrix-event-id': eventId,
    'x-tabrix-timestamp': String(timestamp),
    'x-tabrix-signature': `sha256=${signature}`,
  };
}
