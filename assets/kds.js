// Kitchen rules shared by the staff app. Pure: no page, no network.

// Which surface (mode) and first view a signed-in role gets for a path.
export function staffSurface(role, path, defaultSurface = 'pos') {
  const where = String(path ?? '');
  let mode = 'pos';
  if (role === 'kitchen') mode = 'kitchen';
  else if (role === 'captain' || where.startsWith('/captain')
    || (where === '/' && defaultSurface === 'captain')) mode = 'captain';
  let view = mode === 'captain' ? 'tables' : 'counter';
  if (mode === 'kitchen' || where.startsWith('/kitchen')) view = 'kitchen';
  return { mode, view };
}

// Before sign-in the path alone picks the surface; it only sets the greeting.
export function signedOutMode(path, defaultSurface = 'pos') {
  const where = String(path ?? '');
  if (where.startsWith('/captain')) return 'captain';
  if (where.startsWith('/kitchen')) return 'kitchen';
  if (where === '/' && defaultSurface === 'captain') return 'captain';
  return 'pos';
}

// The location that belongs to a surface and view.
export function surfacePath(mode, view) {
  if (view === 'kitchen') return '/kitchen';
  return mode === 'captain' ? '/captain' : '/pos';
}
