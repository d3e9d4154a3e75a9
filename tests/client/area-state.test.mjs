import { test } from 'node:test';
import assert from 'node:assert/strict';

import { state, registerAreaState, resetAreas } from '../../assets/app/ground/state.js';

test('each area goes back to its fresh state on the occasions it registered', () => {
  const ended = [];
  registerAreaState('testOutletArea', () => ({ rows: [], version: 0 }), { outlet: true });
  registerAreaState('testSessionArea', () => null, { session: true });
  registerAreaState('testScopeArea', () => ({ rows: [] }), { scope: () => ended.push('scope') });
  assert.deepEqual(state.testOutletArea, { rows: [], version: 0 }, 'registering puts the fresh state in place');

  state.testOutletArea = { rows: ['a'], version: 7 };
  state.testSessionArea = { shown: true };
  state.testScopeArea.rows.push('kept');

  resetAreas('outlet');
  // The read version keeps counting, so an answer to an earlier read never matches.
  assert.deepEqual(state.testOutletArea, { rows: [], version: 8 });
  assert.deepEqual(state.testSessionArea, { shown: true }, 'an outlet switch keeps what is per session');

  resetAreas('session');
  assert.equal(state.testSessionArea, null, 'a fresh state that is no record stays as it is');
  assert.deepEqual(state.testOutletArea, { rows: [], version: 8 });

  resetAreas('scope');
  assert.deepEqual(ended, ['scope'], 'an area with its own reset runs it instead');
  assert.deepEqual(state.testScopeArea.rows, ['kept']);
});
