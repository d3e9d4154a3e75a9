import { test } from 'node:test';
import assert from 'node:assert/strict';

import { retryClock, tooManyAttemptsText } from '../../assets/rules/retry-time.js';

test('the time to try again is a clock time in the given zone, rounded up to the minute', () => {
  const cases = [
    // [now (UTC), seconds, zone, expected]
    ['2027-01-02T13:00:00.000Z', 840, 'Asia/Kolkata', '18:44'],
    ['2027-01-02T13:00:00.000Z', 60, 'UTC', '13:01'],
    ['2027-01-02T13:00:01.000Z', 60, 'UTC', '13:02'],
    ['2027-01-02T13:00:00.000Z', 1, 'UTC', '13:01'],
    ['2027-01-02T23:50:00.000Z', 900, 'UTC', '00:05 on 3 Jan'],
    ['2027-01-02T18:20:00.000Z', 900, 'Asia/Kolkata', '00:05 on 3 Jan'],
    ['2027-01-02T08:05:00.000Z', 300, 'America/New_York', '03:10'],
  ];
  for (const [now, seconds, zone, expected] of cases) {
    assert.equal(retryClock(seconds, new Date(now), zone), expected, `${now} + ${seconds}s in ${zone}`);
  }
});

test('without a zone the device clock is used', () => {
  const now = new Date(2027, 0, 2, 18, 27, 30);
  assert.equal(retryClock(840, now), '18:42');
});

test('the sign-in line names the time when the wait is known', () => {
  const now = new Date('2027-01-02T13:00:00.000Z');
  assert.equal(tooManyAttemptsText(840, now, 'Asia/Kolkata'), 'Too many attempts. Try again at 18:44.');
  for (const seconds of [0, -5, 1.5, Number.NaN, undefined]) {
    assert.equal(tooManyAttemptsText(seconds, now, 'UTC', 'Wait a while.'), 'Wait a while.');
    assert.equal(tooManyAttemptsText(seconds, now, 'UTC'), 'Too many attempts. Try again later.');
  }
});
