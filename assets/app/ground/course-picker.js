// The course selection of a cart line and of a dish's kitchen routing.
import { KDS_COURSES, courseLabel } from '../../rules/kds.js';
import { h } from './dom.js';

// id: the element's id; value: the current course ('' for none);
// onChange(course); withDefault: offer "Use menu default" (empty) first.
export function coursePicker(id, value, onChange, withDefault = true, disabled = false) {
  const current = KDS_COURSES.includes(value) ? value : '';
  const options = KDS_COURSES.map((course) => h('option', { value: course, selected: course === current }, courseLabel(course)));
  if (withDefault) options.unshift(h('option', { value: '', selected: current === '' }, 'Use menu default'));
  return h('select', {
    id,
    class: 'course-picker',
    disabled,
    onchange: (event) => onChange?.(event.target.value),
  }, options);
}
