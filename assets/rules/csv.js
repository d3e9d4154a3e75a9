// Writing CSV files that staff open in a spreadsheet. Every file the client
// writes goes through here, so no cell can run as a formula: text starting
// with =, +, -, @, a tab or a carriage return (possibly after apostrophes)
// gets one leading apostrophe, which the edge's menu import takes off again.
// Plain numbers, such as a refund of -120.50, stay numbers.

const FORMULA_START = /^'*[=+\-@\t\r]/;
const PLAIN_NUMBER = /^[+-]?\d+(\.\d+)?$/;
const NEEDS_QUOTES = /[",\r\n]|^ | $/;

// One cell: numbers as they are, null and undefined empty, anything else as
// text, guarded and quoted where needed.
export function csvCell(value) {
  if (value === null || value === undefined) return '';
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) throw new Error('A CSV cell cannot hold a number that is not finite.');
    return String(value);
  }
  let text = String(value);
  if (FORMULA_START.test(text) && !PLAIN_NUMBER.test(text)) text = `'${text}`;
  return NEEDS_QUOTES.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

export function csvRow(values) {
  return values.map(csvCell).join(',');
}

// A whole file: one row per line, each ended by CRLF as spreadsheets expect.
export function csvText(rows) {
  return rows.map((row) => `${csvRow(row)}\r\n`).join('');
}
