// When a refused attempt may be made again, as staff read a clock. Pure.

const MINUTE_MS = 60_000;
const TOO_MANY = 'Too many attempts.';

/**
 * The wall-clock time, "HH:MM" in the time zone (the device's when empty),
 * at which a wait of `seconds` from `now` has passed. The minute is rounded
 * up, so the time shown is never before the wait ends; a time on another
 * day carries its date.
 */
export function retryClock(seconds, now, timeZone = '') {
  const at = new Date(Math.ceil((now.getTime() + seconds * 1000) / MINUTE_MS) * MINUTE_MS);
  const zone = timeZone ? { timeZone } : {};
  const clock = new Intl.DateTimeFormat('en-GB', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23', ...zone }).format(at);
  const day = (date) => new Intl.DateTimeFormat('en-CA', { dateStyle: 'short', ...zone }).format(date);
  if (day(at) === day(now)) return clock;
  return `${clock} on ${new Intl.DateTimeFormat('en-GB', { day: 'numeric', month: 'short', ...zone }).format(at)}`;
}

/**
 * The sign-in line for a refusal by a limit: the time to try again when the
 * wait is known, else the server's own message.
 */
export function tooManyAttemptsText(seconds, now, timeZone = '', fallback = '') {
  if (!Number.isSafeInteger(seconds) || seconds <= 0) return fallback || `${TOO_MANY} Try again later.`;
  return `${TOO_MANY} Try again at ${retryClock(seconds, now, timeZone)}.`;
}
