import { test } from 'node:test';
import assert from 'node:assert/strict';

import { csvCell, csvRow, csvText, csvRows, guardedCsv } from '../../assets/rules/csv.js';

test('text a spreadsheet would run as a formula is written after an apostrophe', () => {
  const cases = [
    ['=HYPERLINK("http://x.example","Click")', '"\'=HYPERLINK(""http://x.example"",""Click"")"'],
    ['+91 fries', "'+91 fries"],
    ['-2+3', "'-2+3"],
    ['@SUM(A1)', "'@SUM(A1)"],
    ['\tcmd', "'\tcmd"],
    ['\rcmd', '"\'\rcmd"'],
    ["'=already guarded", "''=already guarded"],
    ['-120.50', '-120.50'],
    ['+5', '+5'],
    ["'quoted", "'quoted"],
    ['a=b', 'a=b'],
  ];
  for (const [value, written] of cases) assert.equal(csvCell(value), written, JSON.stringify(value));
});

test('cells are quoted only where CSV needs it', () => {
  const cases = [
    ['plain', 'plain'],
    ['a,b', '"a,b"'],
    ['say "hi"', '"say ""hi"""'],
    ['two\nlines', '"two\nlines"'],
    [' padded ', '" padded "'],
    ['', ''],
    [null, ''],
    [undefined, ''],
    [-12.5, '-12.5'],
    [0, '0'],
  ];
  for (const [value, written] of cases) assert.equal(csvCell(value), written, JSON.stringify(value));
  assert.throws(() => csvCell(Number.NaN), /not finite/);
});

test('a file is rows of cells, each line ended by CRLF', () => {
  assert.equal(csvRow(['Dish', 'Total', null]), 'Dish,Total,');
  assert.equal(csvText([['name', 'amount'], ['=cmd', -5], ['Dal, tadka', 240]]),
    "name,amount\r\n'=cmd,-5\r\n\"Dal, tadka\",240\r\n");
  assert.equal(csvText([]), '');
});

test('reading takes quotes, line ends and the formula guard off each cell', () => {
  const cases = [
    ['a,b\r\nc,d\r\n', [['a', 'b'], ['c', 'd']]],
    ['a,b\nc,d', [['a', 'b'], ['c', 'd']]],
    ['\uFEFFname\n\n\nDal\n', [['name'], ['Dal']]],
    ['"Dal, tadka","say ""hi""","two\nlines",""\n', [['Dal, tadka', 'say "hi"', 'two\nlines', '']]],
    ["'=cmd,''=kept,'plain,'-5", [['=cmd', "'=kept", "'plain", "'-5"]]],
    ['a,,\n', [['a', '', '']]],
    ['', []],
  ];
  for (const [text, rows] of cases) assert.deepEqual(csvRows(text), rows, JSON.stringify(text));
});

test('text written elsewhere is written again with every cell guarded once', () => {
  // As an edge that guards what it writes would send it, and as one that does not.
  const guarded = "category,name,price\r\nMains,'=HYPERLINK(1),240\r\n\"Rice, bowls\",''=x,-5\r\n";
  const plain = "category,name,price\nMains,=HYPERLINK(1),240\n\"Rice, bowls\",@x,-5\n";
  assert.equal(guardedCsv(guarded), guarded);
  const fixed = "category,name,price\r\nMains,'=HYPERLINK(1),240\r\n\"Rice, bowls\",'@x,-5\r\n";
  assert.equal(guardedCsv(plain), fixed);
  assert.equal(guardedCsv(guardedCsv(plain)), fixed);
  assert.equal(guardedCsv(undefined), '');
});
