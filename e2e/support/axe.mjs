// axe-core run inside the page under test, in either engine. The engine is
// injected by the test alone; the client never ships it.
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
let source;

async function inject(page) {
  if (await page.evaluate(() => typeof window.axe === 'object')) return;
  source ??= await readFile(require.resolve('axe-core/axe.min.js'), 'utf8');
  // Both engines evaluate through their automation channel, which the page's
  // script policy does not govern; a script element would be refused.
  if (page.engine === 'window') await page.run(`${source}\nreturn true;`);
  else await page.evaluate(source);
}

// The critical and serious findings on the page as it is now, one line each:
// rule, impact, what is wrong and the elements (by selector).
export async function accessibilityFindings(page) {
  await inject(page);
  return page.evaluate(async () => {
    const results = await window.axe.run(document, { resultTypes: ['violations'] });
    return results.violations
      .filter((v) => v.impact === 'critical' || v.impact === 'serious')
      .map((v) => `${v.id} (${v.impact}): ${v.help} · ${v.nodes.slice(0, 6).map((n) => n.target.join(' ')).join(' | ')}`
        + (v.nodes.length > 6 ? ` and ${v.nodes.length - 6} more` : ''));
  });
}

// A screen names itself with exactly one level-one heading.
async function headingFindings(page) {
  const count = await page.evaluate(() => [...document.querySelectorAll('h1')]
    .filter((el) => !el.closest('[hidden], [aria-hidden="true"]') && el.getClientRects().length > 0).length);
  return count === 1 ? [] : [`${count} level-one headings on the screen, not one`];
}

// Fails naming every critical or serious finding of the screen `where`,
// and a screen without exactly one level-one heading.
export async function assertAccessible(page, where) {
  const findings = [...await headingFindings(page), ...await accessibilityFindings(page)];
  if (findings.length) throw new Error(`accessibility of ${where}:\n  ${findings.join('\n  ')}`);
}
