// An independent reader for the PDF files the client writes: qpdf checks the
// structure and the cross-reference table, pdftotext reads the text back.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

export function checkPdfFile(file) {
  // qpdf exits 0 only for a clean file; 3 means it had to repair something.
  const check = execFileSync('qpdf', ['--check', file], { encoding: 'utf8' });
  const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
  return { check, text };
}

export function checkPdfBytes(bytes) {
  const dir = mkdtempSync(path.join(tmpdir(), 'tabrix-pdf-'));
  try {
    const file = path.join(dir, 'report.pdf');
    writeFileSync(file, bytes);
    return checkPdfFile(file);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
