import { test } from 'node:test';
import assert from 'node:assert/strict';
import { gstReturnTotals, gstReturnCsvRows, gstReturnFilename, GST_RETURN_SECTIONS } from '../../assets/rules/gst-return.js';
import { csvRows, csvText } from '../../assets/rules/csv.js';

const item = (rt, txval, tax) => ({ num: 1, itm_det: { rt, txval, camt: tax, samt: tax, csamt: 0 } });
const RETURN = {
  gstin: '29AAACR5055K1Z3',
  fp: '122026',
  b2b: [{ ctin: '27AAPFU0939F1ZV', inv: [
    { inum: 'INV/2627/000003', idt: '02-12-2026', val: 336, pos: '29', rchrg: 'N', inv_typ: 'R', itms: [item(5, 320, 8)] },
  ] }],
  // 0.1 + 0.2 in floating point is not 0.3: the totals add paise.
  b2cs: [
    { sply_ty: 'INTRA', pos: '29', typ: 'OE', rt: 5, txval: 0.1, camt: 0.01, samt: 0.01, csamt: 0 },
    { sply_ty: 'INTRA', pos: '29', typ: 'OE', rt: 18, txval: 0.2, camt: 0.02, samt: 0.02, csamt: 0 },
  ],
  cdnr: [{ ctin: '27AAPFU0939F1ZV', nt: [
    { ntty: 'C', nt_num: 'CN/2627/000002', nt_dt: '03-12-2026', val: 336, pos: '29', itms: [item(5, 320, 8)] },
  ] }],
  hsn: { data: [{ num: 1, hsn_sc: '9963', desc: 'Restaurant service', uqc: 'NA', qty: 0, rt: 5, txval: 0.3, iamt: 0, camt: 0.03, samt: 0.03, csamt: 0 }] },
  doc_issue: { doc_det: [
    { doc_num: 1, docs: [{ num: 1, from: 'INV/2627/000001', to: 'INV/2627/000004', totnum: 4, cancel: 1, net_issue: 3 }] },
    { doc_num: 5, docs: [{ num: 1, from: 'CN/2627/000001', to: 'CN/2627/000002', totnum: 2, cancel: 0, net_issue: 2 }] },
  ] },
};

test('the totals of each section add whole paise', () => {
  assert.deepEqual(gstReturnTotals(RETURN).map(({ section, count, taxable, tax }) => [section, count, taxable, tax]), [
    ['b2b', 1, 32000, 1600],
    ['b2cs', 2, 30, 6],
    ['cdnr', 1, 32000, 1600],
    ['hsn', 1, 30, 6],
    ['doc_issue', 6, null, null],
  ]);
  // A return missing sections or holding junk still totals to nothing.
  assert.deepEqual(gstReturnTotals({ b2b: 'x', hsn: null }).map((row) => row.count), [0, 0, 0, 0, 0]);
});

test('each section is a CSV table that reads back with its amounts to two decimals', () => {
  const cases = [
    ['b2b', ['27AAPFU0939F1ZV', 'INV/2627/000003', '02-12-2026', '336.00', '29', '5', '320.00', '8.00', '8.00']],
    ['cdnr', ['27AAPFU0939F1ZV', 'CN/2627/000002', '03-12-2026', '336.00', '29', '5', '320.00', '8.00', '8.00']],
    ['b2cs', ['INTRA', '29', '18', '0.20', '0.02', '0.02']],
    ['hsn', ['9963', 'Restaurant service', 'NA', '0', '5', '0.30', '0.00', '0.03', '0.03']],
    ['doc_issue', ['Credit notes', 'CN/2627/000001', 'CN/2627/000002', '2', '0', '2']],
  ];
  assert.deepEqual(cases.map(([section]) => section).sort(), [...GST_RETURN_SECTIONS].sort());
  for (const [section, last] of cases) {
    const rows = csvRows(csvText(gstReturnCsvRows(RETURN, section)));
    assert.equal(rows[0].length, last.length, section);
    assert.deepEqual(rows.at(-1), last, section);
  }
  assert.throws(() => gstReturnCsvRows(RETURN, 'nil'), /no section nil/);
});

test('file names carry the GSTIN only when it is one', () => {
  assert.equal(gstReturnFilename(RETURN, '2026-12', 'b2cs', 'csv'), 'gstr1-29AAACR5055K1Z3-2026-12-b2cs.csv');
  assert.equal(gstReturnFilename(RETURN, '2026-12', '', 'json'), 'gstr1-29AAACR5055K1Z3-2026-12.json');
  assert.equal(gstReturnFilename({ gstin: '../../x' }, '2026-12', '', 'json'), 'gstr1-outlet-2026-12.json');
});
