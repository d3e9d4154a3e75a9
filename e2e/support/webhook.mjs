// What an integrator sends: the raw body, signed over timestamp, event id and body.
import { createHmac } from 'node:crypto';

export const SECRET = 'integrator-shared-secret-0123456789-abcdefghij';

export function postSigned(stack, webhookPath, body, eventId) {
  const raw = JSON.stringify(body);
  const timestamp = String(Math.floor(Date.now() / 1000));
  const signature = createHmac('sha256', SECRET).update(`${timestamp}.${eventId}.${raw}`).digest('hex');
  return fetch(`${stack.edge.url}${webhookPath}`, {
    method: 'POST',
    headers: {
      'content-type': 'application/json', 'x-tabrix-event-id': eventId, 'x-tabrix-timestamp': timestamp,
      'x-tabrix-signature': `sha256=${signature}`,
    },
    body: raw,
  });
}
