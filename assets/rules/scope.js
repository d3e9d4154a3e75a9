// Keeps a late answer from an earlier sign-in, outlet or link from being
// applied, and gives an outlet's calendar date.

/** Generation check for asynchronous work: capture before, test `current` after every await. */
export class ScopeGuard {
  generation = 0;

  /** Makes every snapshot taken so far stale. */
  invalidate() {
    this.generation += 1;
  }

  /** Snapshot of the scope a piece of work belongs to. */
  capture(token, outlet) {
    return { generation: this.generation, token, outlet };
  }

  /** True only when nothing ended the scope and the token and outlet are still the same. */
  current(snapshot, token, outlet) {
    return snapshot.generation === this.generation && snapshot.token === token && snapshot.outlet === outlet;
  }
}

const dateFormatters = new Map();

function dateFormatter(timeZone) {
  let formatter = dateFormatters.get(timeZone);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat('en-CA', { timeZone, year: 'numeric', month: '2-digit', day: '2-digit' });
    dateFormatters.set(timeZone, formatter);
  }
  return formatter;
}

/**
 * The date ("2024-04-01") of an instant in an IANA time zone; UTC when the
 * zone is empty or unknown to the platform.
 */
export function outletDate(now, timezone) {
  let formatter;
  try {
    formatter = dateFormatter(timezone || 'UTC');
  } catch (error) {
    // A zone the platform does not know must not stop a sign-in or an
    // outlet switch half-way.
    if (!(error instanceof RangeError)) throw error;
    formatter = dateFormatter('UTC');
  }
  // Assembled from parts so that the result does not hang on how a given
  // platform version punctuates the locale's short date.
  const parts = Object.fromEntries(formatter.formatToParts(now).map((part) => [part.type, part.value]));
  return `${parts.year}-${parts.month}-${parts.day}`;
}
