import { test } from 'node:test';
import assert from 'node:assert/strict';
import { GST_STATES, gstState, stateLabel, gstinCheckCharacter, gstinProblem, documentDate } from '../../assets/rules/gst.js';

test('a GSTIN names the state or territory of its first two digits', () => {
  const cases = [
    ['29ABCDE1234F1Z5', 'Karnataka (29)'],
    ['27AAPFU0939F1ZV', 'Maharashtra (27)'],
    ['07AAACI1681G1ZM', 'Delhi (07)'],
    ['26AAACI1681G1ZM', 'Dadra and Nagar Haveli and Daman and Diu (26)'],
    ['38AAACI1681G1ZM', 'Ladakh (38)'],
    ['97AAACI1681G1ZM', 'Other Territory (97)'],
    ['25AAACI1681G1ZM', ''],
    ['28AAACI1681G1ZM', ''],
    ['', ''],
    [null, ''],
  ];
  for (const [gstin, label] of cases) assert.equal(stateLabel(gstin), label, String(gstin));
  assert.equal(gstState('33')?.name, 'Tamil Nadu');
  // The 37 codes in use, each once, in order.
  const codes = GST_STATES.map((state) => state.code);
  assert.equal(new Set(codes).size, 37);
  assert.deepEqual(codes, [...codes].sort());
  assert.ok(codes.every((code) => /^\d{2}$/.test(code)));
});

test('a GSTIN is checked for its shape, its state and its check character', () => {
  const cases = [
    // typed, the problem's start ('' for valid)
    ['27AAPFU0939F1ZV', ''],
    ['29AAACR5055K1Z3', ''],
    ['  27aapfu0939f1zv ', ''],
    ['27AAPFU0939F1ZW', 'The GSTIN’s check character is wrong: it should be V'],
    ['27AAPFU0938F1ZV', 'The GSTIN’s check character is wrong'],
    ['28AAPFU0939F1ZV', 'The GSTIN’s first two digits name no state'],
    ['27AAPFU0939F1YV', 'Enter a valid 15-character GSTIN'],
    ['27AAPFU0939F1Z', 'Enter a valid 15-character GSTIN'],
    ['', 'Enter a valid 15-character GSTIN'],
  ];
  for (const [typed, problem] of cases) {
    const found = gstinProblem(typed);
    if (problem === '') assert.equal(found, '', typed);
    else assert.ok(found.startsWith(problem), `${typed}: ${found}`);
  }
  assert.equal(gstinCheckCharacter('27AAPFU0939F1Z'), 'V');
  assert.equal(gstinCheckCharacter('27aapfu0939f1z'), '');
});

test('documentDate prints a stored date day first', () => {
  assert.equal(documentDate('2027-01-02'), '02-01-2027');
  for (const bad of ['', '2027-1-2', null, '02-01-2027']) assert.equal(documentDate(bad), '');
});
