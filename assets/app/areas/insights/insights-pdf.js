// "Download PDF": the open tab as a branded report, written by the pdf
// module and saved through the desktop file saver.
import { insightReport, reportFilename } from '../../../rules/insights.js';
import { renderReportPDF } from '../../../rules/pdf.js';
import { saveFile, isDesktopShell } from '../../../web/save-file.js';
import { state, currentOutlet } from '../../ground/state.js';
import { brand, currency } from '../../ground/dom.js';
import { toast } from '../../services/feedback.js';
import { renderPreservingFocus } from '../../ground/render.js';

const LOGO_PIXELS = 240;

// The tenant's logo as a small white-backed JPEG, or nothing when it cannot
// be loaded or read back.
export async function brandLogoJPEG(tenant) {
  if (!tenant?.logo_url) return null;
  try {
    const image = new Image();
    image.src = tenant.logo_url;
    await image.decode();
    const scale = Math.min(1, LOGO_PIXELS / Math.max(image.naturalWidth, image.naturalHeight));
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, Math.round(image.naturalWidth * scale));
    canvas.height = Math.max(1, Math.round(image.naturalHeight * scale));
    const context = canvas.getContext('2d');
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.drawImage(image, 0, 0, canvas.width, canvas.height);
    const blob = await new Promise((resolve) => { canvas.toBlob(resolve, 'image/jpeg', 0.9); });
    if (!blob) return null;
    return { jpeg: new Uint8Array(await blob.arrayBuffer()), width: canvas.width, height: canvas.height };
  } catch {
    return null;
  }
}

export async function downloadInsightPDF() {
  const ins = state.insights;
  if (ins.pdfBusy || !ins.costing) return;
  ins.pdfBusy = true;
  renderPreservingFocus();
  try {
    const tenant = state.session?.tenant;
    const color = /^#[0-9a-f]{6}$/i.test(tenant?.primary_color ?? '')
      ? tenant.primary_color
      : getComputedStyle(document.documentElement).getPropertyValue('--brand').trim();
    const name = brand();
    const outlet = currentOutlet()?.name ?? '';
    const report = insightReport(ins.tab, ins, {
      brand: { name, color, logo: await brandLogoJPEG(tenant) }, outlet, date: state.date, money: currency,
    });
    const file = new Blob([renderReportPDF(report)], { type: 'application/pdf' });
    const filename = reportFilename(name, ins.tab, state.date);
    const saved = await saveFile(file, filename);
    toast(isDesktopShell() ? `Saved ${saved.name} to Downloads` : `Downloading ${filename}`);
  } catch (error) {
    toast(`PDF failed: ${error?.message ?? String(error)}`);
  } finally {
    ins.pdfBusy = false;
    renderPreservingFocus();
  }
}
