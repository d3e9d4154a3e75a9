// The service: front-of-house devices, kitchen screens, guests, kiosks, the
// pickup board, delivery platforms, a manager and sign-up visitors. Each
// device is a bounded loop that ends by itself when the run stops.
import { frontOfHouse } from './floor.mjs';
import { kitchenScreen } from './kitchen.mjs';
import { guestTable, kiosk, pickupBoard } from './guests.mjs';
import { platform, signups } from './platform.mjs';
import { manager } from './manager.mjs';

export { openShift, closeShift } from './manager.mjs';

export function playService(run, world, devices) {
  const loops = [];
  devices.foh.forEach((device, i) => loops.push(frontOfHouse(run, world, device, i % 3)));
  devices.kitchen.forEach((device, i) => loops.push(kitchenScreen(run, world, device, i, devices.kitchen.length)));
  devices.guests.forEach((device, i) => loops.push(guestTable(run, world, device, world.tables[i])));
  world.kioskPoints.forEach((point, i) => loops.push(kiosk(run, world, `kiosk-${i + 1}`, point)));
  loops.push(pickupBoard(run, world, world.board));
  for (const channel of world.channels) loops.push(platform(run, world, channel));
  loops.push(manager(run, world, devices.manager));
  if (world.signupOpen) loops.push(signups(run, world));
  // A device that breaks stops the run instead of leaving it half played.
  return Promise.all(loops.map((loop) => loop.catch((error) => run.fail(error))));
}
