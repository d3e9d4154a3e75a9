// Long lists are drawn a page of cards at a time: every card drawn costs
// style and layout on each render, so thousands of cards would stall the
// page. Scrolling near the end (or the button there) draws the next page;
// a new filter starts again from the first.
import { h, button } from './dom.js';
import { renderPreservingFocus } from './render.js';

export function pager(perPage, noun) {
  let key = null;
  let limit = perPage;
  let observer = null;

  function showMore() {
    limit += perPage;
    renderPreservingFocus();
  }

  return {
    // How many items to draw for a list shown under this key.
    limit(listKey) {
      if (listKey !== key) {
        key = listKey;
        limit = perPage;
      }
      return limit;
    },
    // The last row of a list that has `remaining` items left to draw.
    more(remaining, { tagName = 'li', className, id } = {}) {
      const sentinel = h(tagName, { class: className },
        button(`Show ${Math.min(remaining, perPage)} more of ${remaining} ${noun}`, showMore, 'button', { id }));
      observer?.disconnect();
      if (typeof IntersectionObserver === 'function') {
        observer = new IntersectionObserver((entries) => {
          if (entries.some((entry) => entry.isIntersecting) && sentinel.isConnected) {
            observer.disconnect();
            showMore();
          }
        }, { rootMargin: '600px 0px' });
        observer.observe(sentinel);
      }
      return sentinel;
    },
  };
}
