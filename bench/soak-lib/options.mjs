// The command line and the seeded random source every schedule draws from.

const USAGE = `Usage: bench/soak [--minutes N] [--speed S] [--seed N] [--ha]

  --minutes N   wall-clock minutes of load (default 2)
  --speed S     service minutes played per wall minute (default 10)
  --seed N      seed of every schedule: orders, faults, kills (default 1)
  --ha          three replicated edge nodes and the host with an HA file
Needs a build in ./build (or TABRIX_BUILD).`;

export function parseOptions(argv) {
  const options = { minutes: 2, speed: 10, seed: 1, ha: false };
  for (let i = 0; i < argv.length; i += 1) {
    const [name, inline] = argv[i].replace(/^--?/, '').split(/=(.*)/s);
    const value = () => {
      const text = inline ?? argv[(i += 1)];
      const number = Number(text);
      if (text === undefined || !Number.isFinite(number) || number <= 0) throw new Error(`--${name} needs a positive number`);
      return number;
    };
    if (name === 'minutes') options.minutes = value();
    else if (name === 'speed') options.speed = value();
    else if (name === 'seed') options.seed = Math.floor(value());
    else if (name === 'ha') options.ha = inline === undefined || inline === 'true';
    else if (name === 'help' || name === 'h') return { help: USAGE };
    else throw new Error(`unknown option ${argv[i]}\n${USAGE}`);
  }
  return options;
}

// mulberry32: small, fast and the same sequence on every machine.
export function seededRandom(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    between: (low, high) => low + next() * (high - low),
    int: (low, high) => low + Math.floor(next() * (high - low + 1)),
    chance: (p) => next() < p,
    pick: (list) => list[Math.floor(next() * list.length)],
    // A source of its own for one device, so devices do not shift each other's draws.
    fork: () => seededRandom(Math.floor(next() * 2 ** 32)),
  };
}
