import { test, describe } from 'node:test';
import assert from 'node:assert/strict';

import {
  canSeeInsights, percent, costUnitLabel, rupeesToMinor, minorToRupees, planBody, targetsBody, menuMatrix,
  overTarget, friendlyQuantity, daysLabel, barHeights, lineQuantityLabel, reorderRequestBody, orderListText,
  wasteBody, reportFilename, insightReport, INSIGHT_TABS, MENU_CLASSES,
  presetRange, matchingPreset, rangeProblem, periodLabel, rangeQuery, zonedStamp, foodCostWarning, tableFilename,
  INSIGHT_TABLES, shownRows,
} from '../../assets/rules/insights.js';
import { tableCsvRows } from '../../assets/rules/data-table.js';
import { money } from '../../assets/rules/core.js';
import { renderReportPDF } from '../../assets/rules/pdf.js';
import { checkPdfBytes } from './support/pdf-check.mjs';

const error = (message) => ({ message });
const check = (fn, cases) => {
  for (const [input, expected] of cases) {
    if (expected && typeof expected === 'object' && 'message' in expected) assert.throws(() => fn(input), expected, JSON.stringify(input));
    else assert.deepEqual(fn(input), expected, JSON.stringify(input));
  }
};

describe('formatting and parsing', () => {
  test('roles, percentages, units and quantities', () => {
    assert.deepEqual(['owner', 'manager', 'cashier', 'kitchen'].map(canSeeInsights), [true, true, false, false]);
    check(percent, [[3000, '30%'], [3050, '30.5%'], [3333, '33.3%'], [undefined, '\u2014'], [NaN, '\u2014'], [0, '0%']]);
    check(costUnitLabel, [['g', 'kg'], ['ml', 'litre'], ['each', 'piece'], ['x', 'piece']]);
    check(([m, u]) => friendlyQuantity(m, u), [
      [[1_250_000_000, 'g'], '1.25 kg'], [[34_285_714, 'g'], '34.29 g'], [[123_456_000, 'g'], '123 g'],
      [[150_000_000, 'each'], '150 pcs'], [[2_500_000_000, 'ml'], '2.5 l'], [[NaN, 'g'], '\u2014'], [[-1_500_000_000, 'g'], '-1.5 kg'],
    ]);
    check(daysLabel, [[3.24, '3.2 days'], [12.4, '12 days'], [99, '99+ days'], [-1, '\u2014'], [undefined, '\u2014'], [0, '0.0 days']]);
    assert.deepEqual(barHeights([0, 0, 0]), [0, 0, 0]);
    assert.deepEqual(barHeights([50, 100, 25]), [50, 100, 25]);
  });

  test('rupee prices in and out', () => {
    const message = error('Enter a price in rupees, up to 2 decimals.');
    check(rupeesToMinor, [
      ['120.5', 12050], ['\u20B9 120.5', 12050], [' 0 ', 0], ['99999999.99', 9_999_999_999], ['12', 1200],
      ['123456789', message], ['01', message], ['1.234', message], ['-1', message], ['', message], ['1,000', message],
    ]);
    check(minorToRupees, [[12300, '123'], [12350, '123.50'], [5, '0.05'], [0, '0']]);
  });

  test('plan and targets bodies validate in order', () => {
    const plan = { category: 'dairy', cost: '380', estimate: false, leadTime: '', parDays: '3', shelfLife: '4', vendor: ' Nandini ' };
    assert.deepEqual(planBody(plan), {
      category: 'dairy', cost_minor: 38000, cost_is_estimate: false, lead_time_days: 0, par_days: 3, shelf_life_days: 4, vendor: 'Nandini',
    });
    check((change) => planBody({ ...plan, ...change }), [
      [{ category: 'meat' }, error('Choose a category.')],
      [{ category: 'meat', vendor: 'x'.repeat(101) }, error('Choose a category.')],
      [{ vendor: 'x'.repeat(101) }, error('Vendor must be 100 characters or fewer.')],
      [{ vendor: 'a\nb' }, error('Vendor must be 100 characters or fewer.')],
      [{ cost: 'free' }, error('Enter a price in rupees, up to 2 decimals.')],
      [{ parDays: '' }, error('Days of stock to hold must be a whole number from 1 to 90.')],
      [{ leadTime: '61' }, error('Lead time must be a whole number from 0 to 60.')],
      [{ shelfLife: '1.5' }, error('Shelf life must be a whole number from 0 to 3650.')],
    ]);
    check(targetsBody, [
      [{ targetPercent: '32.5', monthlySales: '' }, { target_food_cost_bp: 3250, monthly_sales_target_minor: 0 }],
      [{ targetPercent: '30', monthlySales: '300000' }, { target_food_cost_bp: 3000, monthly_sales_target_minor: 30_000_000 }],
      [{ targetPercent: '4.5', monthlySales: '' }, error('Target food cost must be between 5% and 80%.')],
      [{ targetPercent: '81', monthlySales: '' }, error('Target food cost must be between 5% and 80%.')],
      [{ targetPercent: '', monthlySales: '' }, error('Target food cost must be between 5% and 80%.')],
    ]);
  });

  test('waste keeps the chosen reason when the note is empty', () => {
    assert.deepEqual(wasteBody({ quantity: '0.5', reason: 'Expired', note: '  ' }),
      { kind: 'waste', quantity_base_micros: 500_000, reason: 'Expired: logged from insights' });
    assert.equal(wasteBody({ quantity: '2', reason: 'Spilled', note: ' tray dropped ' }).reason, 'Spilled: tray dropped');
    assert.throws(() => wasteBody({ quantity: '0', reason: 'Spilled', note: '' }), error('Quantity must be greater than zero.'));
  });
});

describe('grouping', () => {
  const dishes = [
    { name: 'A', class: 'star', revenue_minor: 100, has_recipe: true, food_cost_bp: 3100 },
    { name: 'B', class: 'star', revenue_minor: 300, has_recipe: true, food_cost_bp: 2900 },
    { name: 'C', class: 'dog', revenue_minor: 50, has_recipe: true, food_cost_bp: 4500 },
    { name: 'D', class: 'no_recipe', revenue_minor: 900, has_recipe: false, food_cost_bp: 9000 },
    { name: 'E', class: 'star', revenue_minor: 100, has_recipe: true, food_cost_bp: 3000 },
  ];
  test('the matrix groups by class, highest revenue first, edge order on ties; other classes stay out', () => {
    const matrix = menuMatrix(dishes);
    assert.deepEqual(matrix.star.map((d) => d.name), ['B', 'A', 'E']);
    assert.deepEqual(matrix.dog.map((d) => d.name), ['C']);
    assert.deepEqual([matrix.plowhorse, matrix.puzzle], [[], []]);
    assert.deepEqual(overTarget(dishes, 3000).map((d) => d.name), ['C', 'A']);
    assert.deepEqual(MENU_CLASSES.map((c) => c.id), ['star', 'plowhorse', 'puzzle', 'dog']);
    assert.deepEqual(INSIGHT_TABS.map((t) => t.id), ['costing', 'reorder', 'budget', 'wastage']);
  });

  const lines = [
    { ingredient_id: 'i1', name: 'Paneer', status: 'order_now', base_unit: 'g', suggested_base_micros: 3_500_000_000, purchase_unit: 'kg', purchase_quantity: 3.5, vendor: 'Nandini', estimated_cost_minor: 133000, available_micros: -5 },
    { ingredient_id: 'i2', name: 'Lime', status: 'order_soon', base_unit: 'each', suggested_base_micros: 40_000_000, purchase_unit: 'each', purchase_quantity: 40, vendor: '', estimated_cost_minor: 20000, available_micros: 10_000_000 },
    { ingredient_id: 'i3', name: 'Gas', status: 'no_usage', base_unit: 'each', suggested_base_micros: 0, purchase_unit: 'each', purchase_quantity: 0, vendor: '', estimated_cost_minor: 0 },
    { ingredient_id: 'i4', name: 'Butter', status: 'order_soon', base_unit: 'g', suggested_base_micros: 500_000_000, purchase_unit: 'kg', purchase_quantity: 0.5, vendor: 'Amul', estimated_cost_minor: 26000, available_micros: 0 },
  ];
  test('reorder bodies order what the line suggests, in its own unit', () => {
    assert.deepEqual(reorderRequestBody(lines[0]), { ingredient_id: 'i1', quantity_micros: 3_500_000, unit: 'kg', notes: 'Smart reorder: order now \u00B7 vendor Nandini' });
    assert.deepEqual(reorderRequestBody(lines[1]), { ingredient_id: 'i2', quantity_micros: 40_000_000, unit: 'each', notes: 'Smart reorder: order soon' });
    check(reorderRequestBody, [
      [lines[2], error('This line has nothing to order.')],
      [{ ...lines[0], purchase_unit: 'x'.repeat(32) }, error('Purchase unit is required and must be 31 characters or fewer.')],
      [{ ...lines[0], purchase_quantity: 1e-7 }, error('Enter a quantity with up to 6 decimal places.')],
    ]);
    assert.equal(lineQuantityLabel(lines[0]), '3.5 kg');
    assert.equal(lineQuantityLabel({ ...lines[1], suggested_base_micros: 1_500_000_000, base_unit: 'g', purchase_unit: 'g' }), '1.5 kg');
  });

  test('the order list groups due lines by vendor', () => {
    assert.equal(orderListText([lines[2]]), '');
    assert.equal(orderListText(lines, { outlet: 'Indiranagar', date: '2025-01-31' }), [
      'Order list \u00B7 Indiranagar \u00B7 2025-01-31', '', 'Amul:', '- Butter: 0.5 kg', '', 'Any supplier:', '- Lime: 40 pcs',
      '', 'Nandini:', '- Paneer: 3.5 kg (urgent)',
    ].join('\n'));
  });

  test('report file names', () => {
    check(([brand, tab]) => reportFilename(brand, tab, '2025-01-31'), [
      [['Caf\u00E9 Bar', 'costing'], 'cafe-bar-dish-costing-2025-01-31.pdf'], [['', 'budget'], 'tabrix-food-cost-2025-01-31.pdf'],
      [['\u0915\u0916', 'reorder'], 'tabrix-reorder-2025-01-31.pdf'], [['--Masala Lane!', 'wastage'], 'masala-lane-wastage-2025-01-31.pdf'],
      [['X', 'other'], 'x-insights-2025-01-31.pdf'],
    ]);
  });

  test('every tab makes a report an independent reader accepts', () => {
    const screen = {
      costing: { days: 30, summary: { dishes_costed: 2, dishes_without_recipe: 1, theoretical_food_cost_bp: 2950 }, note: 'Costs at today\u2019s prices.',
        dishes: [
          { name: 'Butter Chicken', category: 'Mains', price_minor: 42000, has_recipe: true, cost_minor: 9011, estimated_inputs: true, food_cost_bp: 2145, margin_minor: 32989, sold_quantity: 90, revenue_minor: 3780000, class: 'star' },
          { name: 'Rasmalai', category: 'Desserts', price_minor: 14000, has_recipe: true, cost_minor: 5600, estimated_inputs: false, food_cost_bp: 4000, margin_minor: 8400, sold_quantity: 4, revenue_minor: 56000, class: 'dog' },
          { name: 'Masala Dosa', category: 'South Indian', price_minor: 15000, has_recipe: false, cost_minor: 0, estimated_inputs: false, food_cost_bp: 0, margin_minor: 0, sold_quantity: 20, revenue_minor: 300000, class: 'no_recipe' },
        ],
        ingredients: [{ id: 'i1', name: 'Paneer', active: true, base_unit: 'g', available_micros: -3, plan: { category: 'dairy', cost_minor: 38000, cost_is_estimate: true, lead_time_days: 1, par_days: 3, shelf_life_days: 3, vendor: '' } }] },
      reorder: { lookback_days: 14, estimated_total_minor: 179000, lines, note: 'Rounded up.' },
      foodCost: { month: '2025-01', period_from: '2025-01-01T00:00:00Z', period_to: '2025-01-31T18:30:00Z', net_sales_minor: 100000, order_count: 3,
        food_cost_bp: 3100, food_cost_minor: 31000, target_food_cost_bp: 0, theoretical_food_cost_bp: 2800, theoretical_cost_minor: 28000,
        variance_minor: 3000, budget_minor: 0, budget_used_bp: 0, purchases_minor: 40000, projected_sales_minor: 100000, monthly_sales_target_minor: 0,
        opening_stock_minor: 1000, stock_entries_minor: 0, closing_stock_minor: 10000, waste_minor: 500, purchases_by_category: { dairy: 30000, vegetables: 10000 }, note: 'Opening + purchases \u2212 closing.' },
      wastage: { days: 28, total_minor: 500, forecast_next_7_days_minor: 200, daily_minor: [0, 500], reasons_minor: { Expired: 300, other: 200 },
        ingredients: [{ name: 'Milk', base_unit: 'ml', wasted_micros: 2_000_000_000, cost_minor: 500, waste_share_of_use_bp: 1200, forecast_next_7_days_micros: 1_000_000_000, forecast_next_7_days_minor: 200, trend: 'rising' }],
        spoilage_risk: [], note: 'Valued at today\u2019s prices.' },
    };
    const context = { brand: { name: 'Masala Lane', color: '#b4532a' }, outlet: 'Indiranagar', date: '2025-01-31', money };
    const expected = {
      costing: [/Dish costing report/, /Stars/, /Rs 90\.11\*/, /Target 30%/, /No recipe/, /Not set|Rs 380\.00\/kg est/],
      reorder: [/Reorder list/, /Paneer \(urgent\)/, /Any supplier/, /Rs 1,790\.00/, /Nothing needs|Nandini/],
      budget: [/Budget & food cost report/, /Period: 2025-01-01 to 2025-01-31/, /Food consumed/, /Dairy/, /How this is calculated/],
      wastage: [/Wastage report/, /Expired/, /1 l - Rs 2\.00/, /No stock is expected to outlast its shelf life\./],
    };
    for (const { id } of INSIGHT_TABS) {
      const report = insightReport(id, screen, context);
      assert.deepEqual(report.meta.slice(0, 2), ['Outlet: Indiranagar', 'Prepared: 2025-01-31']);
      const { text } = checkPdfBytes(renderReportPDF(report));
      for (const pattern of expected[id]) assert.match(text, pattern, `${id}: ${pattern}`);
    }
    const costing = insightReport('costing', screen, context).sections[2];
    assert.deepEqual([0, 1, 2].map(costing.highlight), [false, true, false]);
  });
});

describe('periods', () => {
  test('presets are the outlet\'s days up to today', () => {
    const cases = [
      [['today', '2027-01-02'], { from: '2027-01-02', to: '2027-01-02' }],
      [['last7', '2027-01-02'], { from: '2026-12-27', to: '2027-01-02' }],
      [['last30', '2027-01-02'], { from: '2026-12-04', to: '2027-01-02' }],
      [['this_month', '2027-01-02'], { from: '2027-01-01', to: '2027-01-02' }],
      [['last_month', '2027-01-02'], { from: '2026-12-01', to: '2026-12-31' }],
      [['last_month', '2024-03-31'], { from: '2024-02-01', to: '2024-02-29' }],
      [['last30', '2024-03-01'], { from: '2024-02-01', to: '2024-03-01' }], // a leap February
    ];
    check(([id, today]) => presetRange(id, today), cases);
    assert.equal(matchingPreset({ from: '2026-12-01', to: '2026-12-31' }, '2027-01-02'), 'last_month');
    assert.equal(matchingPreset({ from: '2026-12-02', to: '2026-12-31' }, '2027-01-02'), '');
  });

  test('what the owner typed is checked as the edge checks it', () => {
    check(rangeProblem, [
      [{ from: '2026-12-01', to: '2026-12-31' }, ''],
      [{ from: '2026-12-31', to: '2026-12-31' }, ''],
      [{ from: '2020-01-01', to: '2020-12-31' }, ''], // a leap year: 366 days
      [{ from: '2019-12-31', to: '2020-12-31' }, 'Choose at most 366 days.'],
      [{ from: '2026-12-31', to: '2026-12-01' }, 'The last day cannot be before the first day.'],
      [{ from: '2026-02-29', to: '2026-03-01' }, 'Enter the first day as a date.'],
      [{ from: '2026-03-01', to: '' }, 'Enter the last day as a date.'],
      [{ from: '1999-12-31', to: '2000-01-01' }, 'Choose a period from the year 2000 on.'],
    ]);
    assert.equal(rangeQuery({ from: '2026-12-01', to: '2026-12-31' }), 'from=2026-12-01&to=2026-12-31');
    assert.equal(rangeQuery(null), '');
  });

  test('headings and file names say the period shown, times the outlet\'s clock', () => {
    check(([from, to]) => periodLabel(from, to), [
      [['2026-12-01', '2026-12-31'], '1\u201331 Dec 2026'],
      [['2027-01-02', '2027-01-02'], '2 Jan 2027'],
      [['2026-11-28', '2026-12-03'], '28 Nov \u2013 3 Dec 2026'],
      [['2026-12-28', '2027-01-03'], '28 Dec 2026 \u2013 3 Jan 2027'],
      [['2026-12-28', 'x'], ''],
    ]);
    assert.equal(reportFilename('Masala Lane', 'budget', { from: '2026-12-01', to: '2026-12-31' }), 'masala-lane-food-cost-2026-12-01-to-2026-12-31.pdf');
    assert.equal(tableFilename('Masala Lane', 'dish-costs', { from: '2027-01-02', to: '2027-01-02' }), 'masala-lane-dish-costs-2027-01-02.csv');
    const instant = new Date('2026-12-31T18:30:00Z');
    assert.equal(zonedStamp(instant, 'Asia/Kolkata'), '2027-01-01 00:00');
    assert.equal(zonedStamp(instant, 'Nowhere/Else'), '2026-12-31 18:30');
  });
});

describe('food cost outside what a kitchen spends', () => {
  test('the note names what to check', () => {
    const base = { net_sales_minor: 100000, food_cost_minor: 30000, food_cost_bp: 3000 };
    for (const quiet of [base, { ...base, food_cost_bp: 10000 }, { net_sales_minor: 0, food_cost_minor: 0, food_cost_bp: 0 }]) {
      assert.equal(foodCostWarning(quiet), '', JSON.stringify(quiet));
    }
    assert.match(foodCostWarning({ ...base, food_cost_bp: 1534360 }), /Above 100 %.*waste log/);
    assert.match(foodCostWarning({ ...base, food_cost_bp: -500 }), /Below 0 %.*stock counts/);
    assert.match(foodCostWarning({ net_sales_minor: 0, food_cost_minor: 500, food_cost_bp: 0 }), /No sales in this period/);
  });
});

describe('tables', () => {
  const dishes = [
    { name: 'Butter Chicken', category: 'Mains', price_minor: 42000, has_recipe: true, cost_minor: 9000, food_cost_bp: 2143, margin_minor: 33000, sold_quantity: 10, revenue_minor: 420000, class: 'star' },
    { name: 'Masala Dosa', category: 'South Indian', price_minor: 15000, has_recipe: false, cost_minor: 0, food_cost_bp: 0, margin_minor: 0, sold_quantity: 1, revenue_minor: 15000, class: 'no_recipe' },
    { name: 'Rasmalai', category: 'Desserts', price_minor: 14000, has_recipe: true, cost_minor: 7000, food_cost_bp: 5000, margin_minor: 7000, sold_quantity: 30, revenue_minor: 420000, class: 'dog' },
  ];
  const screen = { costing: { dishes }, wastage: { reasons_minor: { Expired: 300, other: 1200 } } };

  test('dish costs as shown, sorted, with totals: the menu food cost of the costed dishes', () => {
    const table = INSIGHT_TABLES['dish-costs'];
    const rows = shownRows(table, screen, { key: 'sold', direction: 'descending' });
    assert.deepEqual(tableCsvRows(table.columns, rows, { totals: true }), [
      ['Dish', 'Category', 'Price', 'Recipe cost', 'Food cost', 'Margin', 'Sold', 'Takings', 'Class'],
      ['Rasmalai', 'Desserts', '140.00', '70.00', 50, '70.00', 30, '4200.00', 'Dog'],
      ['Butter Chicken', 'Mains', '420.00', '90.00', 21.43, '330.00', 10, '4200.00', 'Star'],
      ['Masala Dosa', 'South Indian', '150.00', '', '', '', 1, '150.00', 'No recipe'],
      ['Total', '', '', '', 35.71, '', 41, '8550.00', ''], // (9000×10 + 7000×30) ÷ 8,40,000
    ]);
  });

  test('ingredient prices: each cost price keeps its unit in a Per column, as on screen', () => {
    const plan = (category, cost_minor, vendor) => ({ category, cost_minor, lead_time_days: 2, par_days: 4, shelf_life_days: 0, vendor });
    const ingredients = [
      { name: 'Paneer', active: true, base_unit: 'g', available_micros: 12_500_000_000, plan: plan('dairy', 42000, 'Nandini') },
      { name: 'Milk', active: true, base_unit: 'ml', available_micros: 800_000_000, plan: plan('dairy', 6000, '') },
      { name: 'Eggs', active: true, base_unit: 'each', available_micros: -5_000_000, plan: plan('poultry', 700, '') },
      { name: 'Saffron', active: true, base_unit: 'g', available_micros: 0, plan: plan('spices', 0, '') },
      { name: 'Old ghee', active: false, base_unit: 'g', available_micros: 0, plan: plan('dairy', 60000, '') },
    ];
    const table = INSIGHT_TABLES['ingredient-prices'];
    const rows = shownRows(table, { costing: { ingredients } }, { key: 'cost', direction: 'descending' });
    assert.deepEqual(tableCsvRows(table.columns, rows, { totals: table.totals }), [
      ['Ingredient', 'Category', 'Cost price', 'Per', 'In stock', 'Lead days', 'Days to hold', 'Shelf life (days)', 'Vendor'],
      ['Paneer', 'Dairy', '420.00', 'kg', '12.5 kg', 2, 4, '', 'Nandini'],
      ['Milk', 'Dairy', '60.00', 'litre', '800 ml', 2, 4, '', ''],
      ['Eggs', 'Poultry', '7.00', 'piece', '0 pcs', 2, 4, '', ''],
      ['Saffron', 'Spices', '', '', '0 g', 2, 4, '', ''], // no price set: no unit either
    ]);
    const cost = table.columns.find((c) => c.key === 'cost');
    assert.deepEqual(rows.map((i) => cost.unit(i)), ['kg', 'litre', 'piece', 'kg'], 'the screen reads the same units');
  });

  test('waste by reason sums to the waste, a sort by value keeps the totals last', () => {
    const table = INSIGHT_TABLES['waste-reasons'];
    assert.deepEqual(tableCsvRows(table.columns, shownRows(table, screen, { key: 'value', direction: 'ascending' }), { totals: true }),
      [['Reason', 'Value'], ['Expired', '3.00'], ['Other', '12.00'], ['Total', '15.00']]);
    // The report shows them in the same order, the totals below.
    const report = insightReport('wastage', { ...screen, wastage: { days: 1, from: '2027-01-02', to: '2027-01-02', total_minor: 1500, forecast_next_7_days_minor: 0, reasons_minor: { Expired: 300, other: 1200 }, ingredients: [], spoilage_risk: [] }, sort: { 'waste-reasons': { key: 'value', direction: 'ascending' } } },
      { brand: { name: 'X', color: '#000000' }, outlet: 'Indiranagar', date: '2027-01-03 01:51', money, footer: 'Generated by Tabrix - 2027-01-03 01:51 Asia/Kolkata' });
    assert.deepEqual(report.sections[1].rows, [['Expired', money(300)], ['Other', money(1200)], ['Total', money(1500)]]);
    assert.deepEqual(report.meta, ['Outlet: Indiranagar', 'Prepared: 2027-01-03 01:51', 'Period: 2 Jan 2027']);
    assert.match(checkPdfBytes(renderReportPDF(report)).text, /Generated by Tabrix - 2027-01-03 01:51 Asia\/Kolkata/);
  });

  test('a month\'s budget report states its local days, and a figure above 100 % its cause', () => {
    const foodCost = { month: '2027-01', from: '2027-01-01', to: '2027-01-31', period_from: '2026-12-31T18:30:00.000Z', period_to: '2027-01-02T20:00:00.000Z',
      net_sales_minor: 1000, order_count: 1, food_cost_bp: 1534360, food_cost_minor: 153436, purchases_by_category: {} };
    for (const key of ['target_food_cost_bp', 'theoretical_food_cost_bp', 'theoretical_cost_minor', 'variance_minor', 'budget_minor', 'budget_used_bp',
      'purchases_minor', 'projected_sales_minor', 'monthly_sales_target_minor', 'opening_stock_minor', 'stock_entries_minor', 'closing_stock_minor', 'waste_minor']) {
      foodCost[key] = 0;
    }
    const report = insightReport('budget', { foodCost }, { brand: { name: 'X', color: '#000000' }, outlet: 'O', date: 'd', money });
    assert.equal(report.meta[2], 'Period: 1\u201331 Jan 2027');
    assert.equal(report.subtitle, 'Food cost against budget, 1\u201331 Jan 2027');
    assert.match(report.sections[0].lines[0], /Above 100 %/);
  });
});
