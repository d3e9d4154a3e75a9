// The one way any module asks for a redraw. The shell connects its page
// renderer at start, so nothing below it imports the renderer upward.
let paint = () => {};

export function setPainter(renderPage) {
  paint = renderPage;
}

export function render() {
  paint();
}

// After a change of screen the new screen's heading takes the focus, so a
// reader hears where they are and Tab goes on from there; while the screen is
// still loading, its main region does.
export function focusScreen() {
  const target = document.querySelector('#main-content h1') ?? document.getElementById('main-content');
  target?.focus({ preventScroll: true });
}

// True when nothing on the page holds the focus (it fell to the body with a
// control that went away).
export function focusLost() {
  const active = document.activeElement;
  return !active || active === document.body || active.id === 'main-content';
}

const NO_SELECTION = new Set(['number', 'email', 'checkbox', 'radio', 'range', 'color', 'date']);

// Keeps the focused control (found again by its id) and its caret.
export function renderPreservingFocus() {
  const active = document.activeElement;
  const id = active && active !== document.body ? active.id : '';
  let selection = null;
  if (id && typeof active.selectionStart === 'number' && !NO_SELECTION.has(active.type)) {
    selection = [active.selectionStart, active.selectionEnd, active.selectionDirection];
  }
  render();
  if (!id) return;
  const again = document.getElementById(id);
  if (!again) return;
  if (again !== active) again.focus({ preventScroll: true });
  if (selection && again !== active) {
    try {
      again.setSelectionRange(...selection);
    } catch {
      // Controls without a text selection keep just the focus.
    }
  }
}
