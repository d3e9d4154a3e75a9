// Orders placed and moved on straight through the demo edge, for tests that
// need an order in a given state before the page opens.
export const OUTLET = 'out_indiranagar';

let keys = 0;
export const newKey = () => `e2e-orders-${process.pid}-${++keys}`;

// lines: [[[menu item id, price], quantity], …]
export async function placeOrder(stack, auth, table, lines) {
  return stack.edge.call('/orders', {
    method: 'POST', token: auth, outlet: OUTLET, key: newKey(),
    body: {
      table_id: table, source: 'pos', guest_name: '', notes: '',
      items: lines.map(([item, quantity]) => ({ menu_item_id: item[0], quantity, notes: '' })),
    },
  });
}

// Moves an order forward through the kitchen statuses up to `to`.
export async function advance(stack, auth, order, to) {
  let current = order;
  for (const status of ['accepted', 'preparing', 'served']) {
    current = await stack.edge.call(`/orders/${current.id}/status`, {
      method: 'PATCH', token: auth, outlet: OUTLET, key: newKey(), body: { status, version: current.version },
    });
    if (status === to) break;
  }
  return current;
}
