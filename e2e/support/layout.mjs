// Geometry checks of a screen as drawn: what a person at the counter would
// see cut off, pushed out of view or drawn over something else. Each check
// returns a list of faults (empty when the screen is sound) so one failure
// names every fault at once.

// Elements whose content is wider than their own box, and a page wider than
// its window. `sideways` lists the selectors of containers that are meant to
// scroll sideways (a strip of chips, a wide table); truncation by ellipsis
// and visually hidden text are by design.
export function overflowFaults(page, { sideways = [] } = {}) {
  return page.evaluate((allowed) => {
    const faults = [];
    const root = document.documentElement;
    if (root.scrollWidth > innerWidth + 1) faults.push(`the page is ${root.scrollWidth} px wide in a ${innerWidth} px window`);
    const name = (el) => {
      const classes = typeof el.className === 'string' && el.className.trim() ? `.${el.className.trim().split(/\s+/).join('.')}` : '';
      return `${el.tagName.toLowerCase()}${el.id ? `#${el.id}` : ''}${classes}`;
    };
    const skip = 'input, select, textarea, option, svg, svg *, img, script, style, br';
    for (const el of document.querySelectorAll('body *')) {
      if (el.matches(skip) || el.clientWidth === 0) continue;
      if (el.scrollWidth <= el.clientWidth + 1) continue;
      const style = getComputedStyle(el);
      if (style.display === 'inline' || style.textOverflow === 'ellipsis') continue;
      if (style.clipPath !== 'none' || el.clientWidth <= 2) continue;
      if (allowed.some((selector) => el.matches(selector))) continue;
      const box = el.getBoundingClientRect();
      if (box.width === 0 || box.height === 0 || style.visibility === 'hidden') continue;
      faults.push(`${name(el)}: ${el.scrollWidth} px of content in ${el.clientWidth} px (overflow-x ${style.overflowX})`);
    }
    return faults;
  }, sideways);
}

// Controls that must be usable without scrolling the page: inside the
// window, at least minHeight tall, and the element actually hit at their
// centre (not under a sticky bar, a toast or another layer).
export function outOfViewFaults(page, selectors, { minHeight = 44 } = {}) {
  return page.evaluate(({ list, tall }) => {
    const faults = [];
    for (const selector of list) {
      const el = document.querySelector(selector);
      if (!el) {
        faults.push(`${selector}: not on the screen`);
        continue;
      }
      const box = el.getBoundingClientRect();
      if (box.left < 0 || box.top < 0 || box.right > innerWidth + 0.5 || box.bottom > innerHeight + 0.5) {
        faults.push(`${selector}: at ${Math.round(box.left)},${Math.round(box.top)}–${Math.round(box.right)},${Math.round(box.bottom)}, outside the ${innerWidth}×${innerHeight} window`);
        continue;
      }
      if (box.height + 0.5 < tall) faults.push(`${selector}: ${Math.round(box.height)} px tall, under ${tall} px`);
      const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      if (!hit || !(hit === el || el.contains(hit))) {
        const by = hit ? `${hit.tagName.toLowerCase()}${hit.id ? `#${hit.id}` : ''}.${[...hit.classList].join('.')}` : 'nothing';
        faults.push(`${selector}: covered by ${by}`);
      }
    }
    return faults;
  }, { list: selectors, tall: minHeight });
}

// Controls smaller than 24×24 CSS px. A box or radio inside its label is
// measured as the label, which takes the same click; a link inside running
// text is exempt.
export function targetFaults(page) {
  return page.evaluate(() => {
    const faults = [];
    const controls = 'button, a[href], input:not([type="hidden"]), select, textarea, summary, [role="button"], [role="tab"]';
    for (const el of document.querySelectorAll(controls)) {
      const style = getComputedStyle(el);
      if (style.visibility !== 'visible' || style.clipPath !== 'none') continue;
      if (el.matches('a') && style.display === 'inline') continue;
      const label = el.matches('input[type="checkbox"], input[type="radio"]') ? el.closest('label') : null;
      const box = (label ?? el).getBoundingClientRect();
      if (box.width === 0 || box.height === 0 || box.width <= 2) continue;
      if (box.width < 23.5 || box.height < 23.5) {
        const text = (el.getAttribute('aria-label') || el.textContent || el.id || el.name || '').trim().slice(0, 30);
        faults.push(`${el.tagName.toLowerCase()}${el.id ? `#${el.id}` : ''} “${text}”: ${Math.round(box.width)}×${Math.round(box.height)} px`);
      }
    }
    return faults;
  });
}

// Images inside `cards` that reach past their frame (the parent they are
// drawn in) or over any text of their card.
export function imageFaults(page, cards) {
  return page.evaluate((selector) => {
    const faults = [];
    const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5
      && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
    for (const card of document.querySelectorAll(selector)) {
      for (const img of card.querySelectorAll('img')) {
        const box = img.getBoundingClientRect();
        const frame = img.parentElement.getBoundingClientRect();
        const label = card.textContent.replace(/\s+/g, ' ').trim().slice(0, 40);
        if (box.left < frame.left - 0.5 || box.top < frame.top - 0.5 || box.right > frame.right + 0.5 || box.bottom > frame.bottom + 0.5) {
          faults.push(`${label}: the image (${Math.round(box.width)}×${Math.round(box.height)}) reaches past its ${Math.round(frame.width)}×${Math.round(frame.height)} frame`);
        }
        const walker = document.createTreeWalker(card, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          if (!node.textContent.trim()) continue;
          const range = document.createRange();
          range.selectNodeContents(node);
          const text = range.getBoundingClientRect();
          if (overlap(box, text)) faults.push(`${label}: the image covers “${node.textContent.trim()}”`);
        }
      }
    }
    return faults;
  }, cards);
}

// A floating note (the toast) that is drawn over any of the controls
// matched by `under`, or that would take a click meant for what is below it.
export function coverFaults(page, over, under) {
  return page.evaluate(({ top, below }) => {
    const note = document.querySelector(top);
    if (!note || note.hidden) return [`${top}: not shown`];
    const box = note.getBoundingClientRect();
    const faults = [];
    for (const el of document.querySelectorAll(below)) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      if (Math.min(box.right, r.right) > Math.max(box.left, r.left) && Math.min(box.bottom, r.bottom) > Math.max(box.top, r.top)) {
        faults.push(`${top} covers “${el.textContent.trim().slice(0, 30)}”`);
      }
    }
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    if (hit && (hit === note || note.contains(hit))) faults.push(`${top} takes the clicks meant for what is under it`);
    return faults;
  }, { top: over, below: under });
}

// Fails with every fault found, naming the screen.
export function assertNoFaults(where, faults) {
  if (faults.length) throw new Error(`layout of ${where}:\n  ${faults.join('\n  ')}`);
}
