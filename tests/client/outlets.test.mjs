import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  MAX_REPORT_DAYS, canDeactivate, consolidatedPath, consolidatedRows, menuCopyBody, outletCreateBody,
  outletFields, outletPatchBody, overrideLabels, shiftDay, transferBody,
} from '../../assets/rules/outlets.js';

const valid = { name: 'Whitefield', timezone: 'Asia/Kolkata', address: '', gstin: '', fssai_number: '' };

test('outlet fields are normalised or refused with the field message', () => {
  const cases = [
    [{ name: '  Whitefield  ' }, { name: 'Whitefield' }],
    [{ name: 'é'.repeat(80) }, { name: 'é'.repeat(80) }],
    [{ name: 'é'.repeat(81) }, 'Outlet name must be at most 80 characters without control characters.'],
    [{ name: 'Bar\u0007' }, 'Outlet name must be at most 80 characters without control characters.'],
    [{ name: '   ' }, 'Outlet name is required.'],
    [{ timezone: ' Asia/Kolkata ' }, { timezone: 'Asia/Kolkata' }],
    [{ timezone: 'Mars/Base' }, 'Choose a valid timezone such as Asia/Kolkata.'],
    [{ timezone: '' }, 'Timezone is required.'],
    [{ address: 'a'.repeat(241) }, 'Address must be at most 240 characters without control characters.'],
    [{ gstin: ' 29abcde1234f1z5 ' }, { gstin: '29ABCDE1234F1Z5' }],
    [{ gstin: '29ABCDE1234F1X5' }, 'GSTIN must be a 15-character GST number.'],
    [{ fssai_number: '1234567 1234567' }, { fssai_number: '12345671234567' }],
    [{ fssai_number: '1234567123456' }, 'The FSSAI number has 14 digits.'],
  ];
  for (const [change, expected] of cases) {
    const input = { ...valid, ...change };
    if (typeof expected === 'string') {
      assert.throws(() => outletCreateBody(input), { message: expected }, JSON.stringify(change));
    } else {
      assert.deepEqual(outletCreateBody(input), { ...valid, ...expected });
    }
  }
  assert.deepEqual(outletFields({ gstin: '29abcde1234f1z5' }, { partial: true }), { gstin: '29ABCDE1234F1Z5' });
});

test('an outlet change sends only what changed', () => {
  const current = { id: 'o1', ...valid, address: 'MG Road', active: true };
  assert.deepEqual(outletPatchBody(current, { ...valid, address: '12 MG Road' }), { address: '12 MG Road' });
  assert.throws(() => outletPatchBody(current, { ...valid, address: ' MG Road ' }), { message: 'Nothing changed.' });
  assert.deepEqual(outletPatchBody(current, { active: false }), { active: false });
  assert.throws(() => outletPatchBody(current, { active: true }), { message: 'Nothing changed.' });
});

test('neither the outlet in use nor the last active one can be deactivated', () => {
  const a = { id: 'a', active: true };
  const b = { id: 'b', active: true };
  const c = { id: 'c', active: false };
  assert.equal(canDeactivate(b, 'a', [a, b]), true);
  assert.equal(canDeactivate(a, 'a', [a, b]), false);
  assert.equal(canDeactivate(b, 'x', [b, c]), false);
  assert.equal(canDeactivate(c, 'a', [a, b, c]), false);
});

test('menu copy bodies and override tags', () => {
  assert.deepEqual(menuCopyBody('a', 'b', { includeRecipes: true }), {
    source_outlet_id: 'a', target_outlet_id: 'b', include_recipes: true, reset_overrides: false,
  });
  assert.throws(() => menuCopyBody('a', ''), { message: 'Choose a source and a target outlet.' });
  assert.throws(() => menuCopyBody('a', 'a'), { message: 'Choose two different outlets.' });
  assert.deepEqual(overrideLabels({ copy_link: { price_overridden: true, availability_overridden: true } }),
    ['Outlet price', 'Outlet availability']);
  assert.deepEqual(overrideLabels({ copy_link: { price_overridden: false, availability_overridden: true } }),
    ['Outlet availability']);
  assert.deepEqual(overrideLabels({ price_minor: 100 }), []);
});

test('consolidated path: a range of at most 93 days, both ends included', () => {
  assert.equal(MAX_REPORT_DAYS, 93);
  assert.equal(consolidatedPath({ from: '2025-01-01', to: '2025-04-03' }),
    '/reports/consolidated?from=2025-01-01&to=2025-04-03');
  const cases = [
    [{ from: '2025-01-01', to: '2025-04-04' }, 'Choose a range of at most 93 days.'],
    [{ from: '2025-03-02', to: '2025-03-01' }, 'The start date must be on or before the end date.'],
    [{ from: '2025-02-30', to: '2025-03-01' }, 'Choose valid from and to dates.'],
    [{ from: '2025-1-01', to: '2025-03-01' }, 'Choose valid from and to dates.'],
  ];
  for (const [range, message] of cases) assert.throws(() => consolidatedPath(range), { message });
  assert.equal(consolidatedPath({ from: '2025-01-31', to: '2025-02-01', outletIds: ['b', '', 'a', 'b'] }),
    '/reports/consolidated?from=2025-01-31&to=2025-02-01&outlet_ids=b%2Ca');
});

test('shiftDay walks the UTC calendar across a leap day', () => {
  assert.equal(shiftDay('2024-02-28', 1), '2024-02-29');
  assert.equal(shiftDay('2024-02-28', 2), '2024-03-01');
  assert.equal(shiftDay('2024-03-01', -6), '2024-02-24');
  assert.equal(shiftDay('2025-03-01', -1), '2025-02-28');
});

test('consolidated rows: shares, bars against the largest outlet, none when nothing sold', () => {
  const outlet = (id, gross, share) => ({
    outlet_id: id, outlet_name: id, order_count: 2, gross_minor: gross, net_minor: gross,
    average_bill_minor: gross / 2, share_of_gross_bp: share, open_count: 0,
  });
  const rows = consolidatedRows({ order_count: 4, outlets: [outlet('a', 30000, 7500), outlet('b', 10000, 2500), outlet('c', 0, 0)], top_items: [] });
  assert.deepEqual(rows.map((r) => [r.bar, r.share]), [[100, '75.0%'], [33, '25.0%'], [0, '0.0%']]);
  const none = consolidatedRows({ order_count: 0, outlets: [outlet('a', 0, 0), outlet('b', 0, 0)], top_items: [] });
  assert.deepEqual(none.map((r) => r.bar), [0, 0]);
  assert.throws(() => consolidatedRows({ outlets: [], order_count: 0 }), { message: 'The consolidated report was incomplete.' });
});

test('transfer bodies are checked in order', () => {
  const ok = { toOutletId: 'b', ingredientId: 'i', quantity: 5_000_000_000, reason: ' Weekend stock ' };
  assert.deepEqual(transferBody(ok, 'a'),
    { to_outlet_id: 'b', ingredient_id: 'i', quantity_base_micros: 5_000_000_000, reason: 'Weekend stock' });
  const cases = [
    [{ toOutletId: 'a' }, 'Choose another outlet to receive the stock.'],
    [{ ingredientId: '' }, 'Choose an ingredient.'],
    [{ quantity: 0 }, 'Enter a positive quantity.'],
    [{ reason: '  ' }, 'Reason is required.'],
    [{ reason: 'x\u0000' }, 'Reason must be at most 500 characters without control characters.'],
  ];
  for (const [change, message] of cases) assert.throws(() => transferBody({ ...ok, ...change }, 'a'), { message });
});
