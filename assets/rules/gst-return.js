// The month's return as the edge gives it: totals per section for the
// screen and one CSV table per section. Rupee figures are taken back to
// whole paise before they are added, so totals never drift.

const paise = (rupees) => (Number.isFinite(rupees) ? Math.round(rupees * 100) : 0);
const list = (value) => (Array.isArray(value) ? value.filter((row) => row && typeof row === 'object') : []);
const decimal = (minor) => `${minor < 0 ? '-' : ''}${Math.trunc(Math.abs(minor) / 100)}.${String(Math.abs(minor) % 100).padStart(2, '0')}`;

function invoiceItems(groups, listName) {
  return list(groups).flatMap((group) => list(group[listName]).map((doc) => ({ group, doc })));
}

function itemRows(groups, listName, numberField, dateField) {
  return invoiceItems(groups, listName).flatMap(({ group, doc }) => list(doc.itms).map((item) => {
    const d = item.itm_det ?? {};
    return [group.ctin, doc[numberField], doc[dateField], decimal(paise(doc.val)), doc.pos, d.rt,
      decimal(paise(d.txval)), decimal(paise(d.camt)), decimal(paise(d.samt))];
  }));
}

function sum(rows, pick) {
  let taxable = 0;
  let tax = 0;
  for (const row of rows) {
    const d = pick(row);
    taxable += paise(d.txval);
    tax += paise(d.camt) + paise(d.samt) + paise(d.iamt) + paise(d.csamt);
  }
  return { taxable, tax };
}

export const GST_RETURN_SECTIONS = Object.freeze(['b2b', 'b2cs', 'cdnr', 'hsn', 'doc_issue']);

// One entry per section: its label, how many rows or documents, and its
// taxable value and tax in paise (documents issued carry no amounts).
export function gstReturnTotals(ret) {
  const b2b = invoiceItems(ret?.b2b, 'inv');
  const cdnr = invoiceItems(ret?.cdnr, 'nt');
  const items = (docs) => docs.flatMap(({ doc }) => list(doc.itms).map((i) => i.itm_det ?? {}));
  const docs = list(ret?.doc_issue?.doc_det).flatMap((kind) => list(kind.docs));
  return [
    { section: 'b2b', label: 'B2B invoices', count: b2b.length, ...sum(items(b2b), (d) => d) },
    { section: 'b2cs', label: 'B2C (small) by rate', count: list(ret?.b2cs).length, ...sum(list(ret?.b2cs), (d) => d) },
    { section: 'cdnr', label: 'Credit notes to registered customers', count: cdnr.length, ...sum(items(cdnr), (d) => d) },
    { section: 'hsn', label: 'HSN/SAC summary', count: list(ret?.hsn?.data).length, ...sum(list(ret?.hsn?.data), (d) => d) },
    { section: 'doc_issue', label: 'Documents issued', count: docs.reduce((n, d) => n + (Number.isSafeInteger(d.totnum) ? d.totnum : 0), 0), taxable: null, tax: null },
  ];
}

// The CSV table of one section, heading row first.
export function gstReturnCsvRows(ret, section) {
  switch (section) {
    case 'b2b':
      return [['GSTIN of recipient', 'Invoice number', 'Invoice date', 'Invoice value', 'Place of supply', 'Rate', 'Taxable value', 'CGST', 'SGST'],
        ...itemRows(ret?.b2b, 'inv', 'inum', 'idt')];
    case 'cdnr':
      return [['GSTIN of recipient', 'Note number', 'Note date', 'Note value', 'Place of supply', 'Rate', 'Taxable value', 'CGST', 'SGST'],
        ...itemRows(ret?.cdnr, 'nt', 'nt_num', 'nt_dt')];
    case 'b2cs':
      return [['Type', 'Place of supply', 'Rate', 'Taxable value', 'CGST', 'SGST'],
        ...list(ret?.b2cs).map((r) => [r.sply_ty, r.pos, r.rt, decimal(paise(r.txval)), decimal(paise(r.camt)), decimal(paise(r.samt))])];
    case 'hsn':
      return [['HSN/SAC', 'Description', 'UQC', 'Quantity', 'Rate', 'Taxable value', 'IGST', 'CGST', 'SGST'],
        ...list(ret?.hsn?.data).map((r) => [r.hsn_sc, r.desc, r.uqc, r.qty, r.rt, decimal(paise(r.txval)),
          decimal(paise(r.iamt)), decimal(paise(r.camt)), decimal(paise(r.samt))])];
    case 'doc_issue':
      return [['Documents', 'From', 'To', 'Total', 'Cancelled', 'Net issued'],
        ...list(ret?.doc_issue?.doc_det).flatMap((kind) => list(kind.docs).map((d) => [
          kind.doc_num === 5 ? 'Credit notes' : 'Invoices', d.from, d.to, d.totnum, d.cancel, d.net_issue]))];
    default:
      throw new Error(`The return has no section ${section}.`);
  }
}

// "gstr1-29AAACR5055K1Z3-2026-12-b2cs.csv"; the GSTIN is checked text.
export function gstReturnFilename(ret, month, section, extension) {
  const gstin = /^[0-9A-Z]{15}$/.test(ret?.gstin ?? '') ? ret.gstin : 'outlet';
  return `gstr1-${gstin}-${month}${section ? `-${section}` : ''}.${extension}`;
}
