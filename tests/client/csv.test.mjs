import { test } from 'node:test';
import assert from 'node:assert/strict';

import { csvCell, csvRow, csvText } from '../../assets/rules/csv.js';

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
