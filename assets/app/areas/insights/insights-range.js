// Each tab's period: presets and from–to dates in the outlet's days. A chosen
// period reloads the insights; until one is chosen a tab reads its own
// default window.
import { RANGE_PRESETS, presetRange, matchingPreset, rangeProblem, periodLabel } from '../../../rules/insights.js';
import { state } from '../../ground/state.js';
import { h, button } from '../../ground/dom.js';
import { renderPreservingFocus } from '../../ground/render.js';
import { loadInsights } from './insights-load.js';

const TAB_DATA = { costing: 'costing', reorder: 'reorder', budget: 'foodCost', wastage: 'wastage' };

/** The period of the figures a tab shows, as the edge answered them (a new choice shows once read). */
export function tabPeriod(tab) {
  const ins = state.insights;
  const data = ins[TAB_DATA[tab]];
  return data?.from ? { from: data.from, to: data.to } : ins.ranges[tab] ?? null;
}

/** "1–31 Dec 2026" of what a tab shows. */
export function tabPeriodLabel(tab) {
  const period = tabPeriod(tab);
  return period ? periodLabel(period.from, period.to) : '';
}

function choose(tab, range) {
  const ins = state.insights;
  ins.ranges[tab] = range;
  delete ins.drafts[tab];
  ins.rangeError = '';
  loadInsights();
}

function apply(tab) {
  const ins = state.insights;
  const range = ins.drafts[tab] ?? tabPeriod(tab);
  const problem = range ? rangeProblem(range) : 'Enter the first and last day.';
  if (problem) {
    ins.rangeError = problem;
    renderPreservingFocus();
    return;
  }
  choose(tab, { from: range.from, to: range.to });
}

export function rangeControl(tab) {
  const ins = state.insights;
  const shown = tabPeriod(tab);
  const draft = ins.drafts[tab] ?? shown ?? { from: '', to: '' };
  const active = shown && !ins.drafts[tab] ? matchingPreset(shown, state.date) : '';
  const edit = (end) => (event) => {
    ins.drafts[tab] = { ...(ins.drafts[tab] ?? draft), [end]: event.target.value };
    ins.rangeError = '';
  };
  const date = (end, label) => h('label', { class: 'field field-inline' }, h('span', { class: 'field-label' }, label),
    h('input', {
      type: 'date', id: `insights-${end}`, value: draft[end], max: state.date, 'aria-label': `${label} day`,
      oninput: edit(end), onchange: edit(end),
      onkeydown: (event) => { if (event.key === 'Enter') apply(tab); },
    }));
  return h('div', { class: 'insights-range', role: 'group', 'aria-label': 'Period', id: 'insights-range' },
    h('div', { class: 'range-presets' }, RANGE_PRESETS.map(({ id, label }) => h('button', {
      type: 'button', class: `chip${active === id ? ' active' : ''}`, id: `insights-preset-${id}`, 'aria-pressed': active === id ? 'true' : 'false',
      disabled: ins.loading, onclick: () => choose(tab, presetRange(id, state.date)),
    }, label))),
    h('div', { class: 'range-dates' }, date('from', 'From'), date('to', 'To'),
      button('Show', () => apply(tab), 'button small', { id: 'insights-range-apply', disabled: ins.loading })),
    ins.rangeError ? h('p', { class: 'form-error', role: 'alert', id: 'insights-range-error' }, ins.rangeError) : null);
}
