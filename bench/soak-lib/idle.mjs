// Whether the host's resources came back near where they were at idle.

// The proxy keeps up to this many idle connections to the edge.
const POOL_BOUND = 32;

// Back near idle: descriptors other than the pooled edge connections within
// 4, the pool within its bound, threads within 2, memory within 16 MB or half.
export function withinIdle(idle, now) {
  return now.threads <= idle.threads + 2 && now.fds - now.pooled <= idle.fds - idle.pooled + 4
    && now.pooled <= POOL_BOUND && now.rssKb <= idle.rssKb + Math.max(16384, idle.rssKb * 0.5);
}
