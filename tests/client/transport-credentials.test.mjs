import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createApiClient } from '../../assets/web/peer-router.js';

// The headless host admits only requests that carry its key cookie, so
// requests to the page's own origin send same-origin cookies; requests to
// any other origin send none.
test('only page-relative requests carry the page origin’s cookies', async () => {
  const seen = [];
  const fetchImpl = async (url, init) => {
    seen.push([url, init.credentials]);
    return new Response('{}', { status: 200, headers: { 'Content-Type': 'application/json' } });
  };
  await createApiClient({ apiBase: '', fetchImpl }).request('/menu');
  await createApiClient({ apiBase: '/', fetchImpl }).request('/menu');
  await createApiClient({ apiBase: 'https://edge.example', fetchImpl }).request('/menu');
  assert.deepEqual(seen, [
    ['/api/v1/menu', 'same-origin'],
    ['/api/v1/menu', 'same-origin'],
    ['https://edge.example/api/v1/menu', 'omit'],
  ]);
});
