// A printed ticket gets a page of its own size: the print style lays a
// ticket out 72 mm wide with 6 mm margins, and this names paper of exactly
// that width and the ticket's length in an @page rule. The window's print
// operation takes its paper from that rule, and so does a browser's print to
// PDF, so a PDF or a printer without a roll default gets no A4 sheet.
// One print runs at a time, whichever button asked for it.
import { h } from './dom-builder.js';

export const TICKET_MARGIN_MM = 6;
const MM_PER_PX = 25.4 / 96;
const RULE_ID = 'ticket-page';

// The @page rule for content of the given size in millimetres. The length
// gets a millimetre to spare: a print engine that rounds the page down to
// whole pixels would otherwise push the ticket's last line onto a second page.
export function ticketPageRule(widthMm, heightMm, marginMm = TICKET_MARGIN_MM) {
  const width = Math.ceil((widthMm + 2 * marginMm) * 10) / 10;
  const height = Math.ceil(heightMm + 2 * marginMm) + 1;
  return `@page { size: ${width}mm ${height}mm; margin: ${marginMm}mm; }`;
}

// Lays the print root out off screen with the ticket's own style (the same
// on screen as in print) and names the page that holds it.
export function sizePageToTicket(root) {
  const doc = root.ownerDocument;
  const style = root.getAttribute('style');
  root.style.cssText = 'display: block; position: absolute; left: -100000px; top: 0; width: max-content; visibility: hidden';
  const box = root.getBoundingClientRect();
  if (style === null) root.removeAttribute('style');
  else root.setAttribute('style', style);
  const rule = ticketPageRule(box.width * MM_PER_PX, box.height * MM_PER_PX);
  const current = doc.getElementById(RULE_ID);
  if (current) current.textContent = rule;
  else doc.head.append(h('style', { id: RULE_ID }, rule));
}

// The window's window.print() returns at once and its host says when the
// print is over; a browser's returns once its dialog has closed.
export const PRINT_DONE_EVENT = 'tabrix-print-done';
let printing = false;

// Puts `content` in the print root, sized to it, and prints it, unless a
// print is still under way: then nothing on the page changes and the answer
// is false, so a second press never swaps what the first one prints.
export function printInRoot(root, content, win = globalThis.window) {
  if (printing || !root) return false;
  printing = true;
  const release = () => { printing = false; };
  const toldByHost = win.location?.protocol === 'tabrix:';
  try {
    root.replaceChildren(content);
    sizePageToTicket(root);
    if (toldByHost) win.addEventListener(PRINT_DONE_EVENT, release, { once: true });
    win.print();
  } catch (error) {
    win.removeEventListener(PRINT_DONE_EVENT, release);
    release();
    throw error;
  }
  if (!toldByHost) release();
  return true;
}
