// What a guest link shows until the guest ordering module plugs in.
import { h, empty, brandMark, brand } from './dom.js';

export function renderGuestPlaceholder(kind) {
  return h('div', { class: 'guest' },
    h('header', { class: 'guest-head' }, brandMark(), h('strong', {}, brand())),
    h('main', { id: 'main-content', class: 'guest-main', tabindex: '-1' },
      kind === 'tracking'
        ? empty('Your order', 'Order tracking opens here. Please ask our staff for an update meanwhile.')
        : empty('Welcome', 'Ordering from this table opens here. Please ask our staff to take your order meanwhile.')));
}
