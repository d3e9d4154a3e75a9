// Writing CSV files that staff open in a spreadsheet. Every file the client
// writes goes through here, also text that the edge wrote (the menu export),
// so no cell can run as a formula whoever made it: text starting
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

// Reading, for text written elsewhere: quoted cells may hold commas, quotes
// and line breaks; lines end in CRLF or LF; a leading byte-order mark and
// blank lines are skipped. A cell's formula guard is taken off, so writing
// the rows again guards each cell exactly once.
function unguarded(cell) {
  return cell.startsWith("'") && FORMULA_START.test(cell.slice(1)) && !PLAIN_NUMBER.test(cell.slice(1)) ? cell.slice(1) : cell;
}

export function csvRows(text) {
  const source = String(text ?? '').replace(/^\uFEFF/, '');
  const rows = [];
  let row = [];
  let cell = '';
  let quoted = false;
  let wasQuoted = false;
  const endCell = () => {
    row.push(unguarded(cell));
    cell = '';
    wasQuoted = false;
  };
  const endRow = () => {
    const blank = row.length === 0 && cell === '' && !wasQuoted;
    endCell();
    if (!blank) rows.push(row);
    row = [];
  };
  for (let i = 0; i < source.length; i += 1) {
    const c = source[i];
    if (quoted) {
      if (c !== '"') cell += c;
      else if (source[i + 1] === '"') {
        cell += '"';
        i += 1;
      } else quoted = false;
    } else if (c === ',') endCell();
    else if (c === '\n' || c === '\r') {
      if (c === '\r' && source[i + 1] === '\n') i += 1;
      endRow();
    } else if (c === '"' && cell === '' && !wasQuoted) quoted = wasQuoted = true;
    else cell += c;
  }
  if (row.length || cell !== '' || wasQuoted) endRow();
  return rows;
}

/** CSV text from elsewhere, written again by this writer. */
export function guardedCsv(text) {
  return csvText(csvRows(text));
}
