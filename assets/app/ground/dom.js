// The staff app's shared widgets, built with the one DOM builder.
import { money, readable } from '../../rules/core.js';
import { state } from './state.js';
import { ICONS } from './rules.js';
import { brandColor, brandName, brandTitle, tenantCurrency } from '../../rules/records.js';
import { h } from '../../web/dom-builder.js';

export { h };

export function icon(name) {
  return h('span', { class: 'icon', 'aria-hidden': 'true' }, ICONS[name] ?? name);
}

export function button(label, action, className = 'button', props = {}) {
  return h('button', { type: 'button', class: className, onclick: action, ...props }, label);
}

export function field(label, control, hint) {
  return h('label', { class: 'field' },
    h('span', { class: 'field-label' }, label),
    control,
    hint ? h('span', { class: 'field-hint' }, hint) : null);
}

export function empty(title, text, action) {
  return h('div', { class: 'empty' },
    h('span', { class: 'empty-mark', 'aria-hidden': 'true' }, '◇'),
    h('h3', {}, title),
    text ? h('p', {}, text) : null,
    action ?? null);
}

export function tag(value, className) {
  return h('span', { class: `tag tag-${className ?? value}` }, readable(value));
}

function tenant() {
  return state.session?.tenant ?? state.publicData?.tenant ?? null;
}

export function currency(amount) {
  const source = state.session?.tenant ?? state.publicData?.tenant ?? state.tracked;
  return money(amount, tenantCurrency(source));
}

export function brand() {
  return brandName(state.session?.tenant ?? state.publicData?.tenant);
}

export function brandMark() {
  const logo = tenant()?.logo_url;
  if (logo) return h('img', { class: 'brand-mark brand-logo', src: logo, alt: '' });
  return h('span', { class: 'brand-mark', 'aria-hidden': 'true' }, brand().charAt(0) || 'T');
}

export function applyBrand(tenantRecord) {
  document.documentElement.style.setProperty('--brand', brandColor(tenantRecord));
  document.title = brandTitle(tenantRecord, Boolean(state.publicToken) && !state.trackingToken);
}

export function pageHeading(eyebrow, title, subtitle, trailing) {
  return h('header', { class: 'page-heading' },
    h('div', { class: 'page-heading-text' },
      eyebrow ? h('p', { class: 'eyebrow' }, eyebrow) : null,
      h('h1', { tabindex: '-1' }, title),
      subtitle ? h('p', { class: 'subtitle' }, subtitle) : null),
    trailing ?? null);
}
