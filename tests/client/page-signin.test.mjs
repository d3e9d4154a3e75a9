import { test } from 'node:test';
import assert from 'node:assert/strict';

import { signInAttempts } from '../../assets/web/page-signin.js';
import { ApiError } from '../../assets/web/peer-router.js';

// A login whose answers the test releases one by one, in any order.
function pendingLogins() {
  const calls = [];
  const logouts = [];
  const attempts = signInAttempts({
    login: (body, isCurrent) => new Promise((resolve, reject) => calls.push({ body, isCurrent, resolve, reject })),
    logout: (session) => { logouts.push(session.token); return Promise.resolve(); },
    refusal: (session) => (session.role === 'owner' ? '' : 'Owners only.'),
  });
  return { attempts, calls, logouts };
}
const settle = () => new Promise((resolve) => setImmediate(resolve));

test('a sign-in settles to the session, the refusal or the server message', async () => {
  const cases = [
    { name: 'accepted', answer: { token: 't1', role: 'owner' }, want: { session: { token: 't1', role: 'owner' } }, logouts: [] },
    { name: 'refused role', answer: { token: 't2', role: 'cashier' }, want: { error: 'Owners only.' }, logouts: ['t2'] },
    { name: 'server error', error: new Error('Wrong email or password'), want: { error: 'Wrong email or password' }, logouts: [] },
    { name: 'error without text', error: {}, want: { error: 'Something went wrong' }, logouts: [] },
  ];
  for (const { name, answer, error, want, logouts: ended } of cases) {
    const { attempts, calls, logouts } = pendingLogins();
    const outcome = attempts.attempt({ email: 'a@b.example' });
    assert.deepEqual(calls[0].body, { email: 'a@b.example' }, name);
    if (error) calls[0].reject(error); else calls[0].resolve(answer);
    assert.deepEqual(await outcome, want, name);
    await settle();
    assert.deepEqual(logouts, ended, name);
  }
});

test('a refusal for too many attempts says the clock time to try again', async () => {
  const { attempts, calls } = pendingLogins();
  const outcome = attempts.attempt({ email: 'a@b.example' });
  calls[0].reject(new ApiError('Too many sign-in attempts.', { status: 429, code: 'too_many_attempts', retryAfterSeconds: 600 }));
  assert.match((await outcome).error, /^Too many attempts\. Try again at ([01]\d|2[0-3]):[0-5]\d\.$/);
});

test('an answer that arrives after a newer attempt or a cancel is dropped and its session ended', async () => {
  const { attempts, calls, logouts } = pendingLogins();
  const first = attempts.attempt({ n: 1 });
  const second = attempts.attempt({ n: 2 });
  assert.equal(calls[0].isCurrent(), false);
  assert.equal(calls[1].isCurrent(), true);
  calls[1].resolve({ token: 'new', role: 'owner' });
  calls[0].resolve({ token: 'old', role: 'owner' });
  assert.deepEqual(await second, { session: { token: 'new', role: 'owner' } });
  assert.equal(await first, null);

  const third = attempts.attempt({ n: 3 });
  attempts.cancel();
  calls[2].resolve({ token: 'left', role: 'owner' });
  assert.equal(await third, null);

  const fourth = attempts.attempt({ n: 4 });
  attempts.cancel();
  calls[3].reject(new Error('Wrong email or password'));
  assert.equal(await fourth, null, 'a late refusal is not shown either');
  await settle();
  assert.deepEqual(logouts, ['old', 'left']);
});
