// Rules of public sign-up and of the platform's sign-up console: the
// workspace address, the form's checks and bodies, the verification code and
// link, the first-run table plan, and the console's listing model. Pure: no
// page, no network, no shared state.

export const TIMEZONES = Object.freeze([
  Object.freeze({ value: 'Asia/Kolkata', label: 'India (IST)' }),
  Object.freeze({ value: 'Asia/Dubai', label: 'UAE (GST)' }),
  Object.freeze({ value: 'Asia/Kathmandu', label: 'Nepal (NPT)' }),
  Object.freeze({ value: 'Asia/Dhaka', label: 'Bangladesh (BST)' }),
  Object.freeze({ value: 'Asia/Colombo', label: 'Sri Lanka (SLST)' }),
  Object.freeze({ value: 'Asia/Singapore', label: 'Singapore (SGT)' }),
  Object.freeze({ value: 'Europe/London', label: 'United Kingdom' }),
  Object.freeze({ value: 'America/New_York', label: 'US Eastern' }),
  Object.freeze({ value: 'UTC', label: 'UTC' }),
]);

export const STAFF_ROLES = Object.freeze([
  Object.freeze({ value: 'manager', label: 'Manager' }),
  Object.freeze({ value: 'cashier', label: 'Cashier' }),
  Object.freeze({ value: 'captain', label: 'Captain / waiter' }),
  Object.freeze({ value: 'kitchen', label: 'Kitchen' }),
]);

export const ONBOARDING_STEPS = Object.freeze([
  Object.freeze({ value: 'menu', label: 'Menu' }),
  Object.freeze({ value: 'tables', label: 'Tables' }),
  Object.freeze({ value: 'staff', label: 'Staff' }),
  Object.freeze({ value: 'done', label: 'Open POS' }),
]);

export const RESERVED_SLUGS = Object.freeze([
  'admin', 'api', 'app', 'www', 'tabrix', 'tabrix-app', 'demo', 'tabrix-demo', 'other-demo', 'signup',
  'support', 'help', 'platform', 'mail', 'status', 'login', 'billing', 'root', 'system',
]);

export const STATUS_LABELS = Object.freeze({
  active: 'Active',
  pending_approval: 'Awaiting approval',
  suspended: 'Suspended',
});

/** Used when the deployment names no sales address of its own. */
export const DEFAULT_SALES_EMAIL = 'sales@tabrix.example';

/** An error that names the form field it concerns. */
export class FieldError extends Error {
  constructor(field, message) {
    super(message);
    this.name = 'FieldError';
    this.field = field;
  }
}

/** The id of a field's input: "signup-" and the name with hyphens for underscores. */
export function fieldInputId(field) {
  return `signup-${String(field).replaceAll('_', '-')}`;
}

const SLUG = /^[a-z0-9][a-z0-9-]{1,62}$/;
const EMAIL = /^[^\s@<>()",;:]+@[^\s@<>()",;:]+\.[^\s@<>()",;:]+$/;
const PHONE = /^\+?[0-9 ()-]+$/;
const TOKEN = /^[A-Za-z0-9_-]{32,128}$/;

const codePoints = (text) => [...text].length;
const hasControl = (text) => [...text].some((c) => c.charCodeAt(0) < 0x20 || c === '\u007f');
const squash = (value) => String(value ?? '').replace(/\s+/g, ' ').trim();

/** A suggested workspace address for a restaurant name, or "". */
export function slugify(name) {
  let slug = String(name ?? '')
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replaceAll('&', ' and ')
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .replace(/-{2,}/g, '-')
    .slice(0, 63)
    .replace(/-+$/, '');
  return slug.length < 2 ? '' : slug;
}

export function validSlug(text) {
  const slug = String(text ?? '');
  return SLUG.test(slug) && !slug.endsWith('-') && !slug.includes('--') && !RESERVED_SLUGS.includes(slug);
}

export function validPhone(text) {
  const phone = String(text ?? '').trim();
  if (phone.length < 7 || phone.length > 20 || !PHONE.test(phone)) return false;
  const digits = phone.replace(/[^0-9]/g, '').length;
  return digits >= 7 && digits <= 15;
}

export function validEmail(text) {
  const email = String(text ?? '').trim();
  return email.length <= 254 && EMAIL.test(email);
}

function boundedName(field, label, value, min, max) {
  const text = squash(value);
  const n = codePoints(text);
  if (n < min || n > max || hasControl(text)) throw new FieldError(field, `${label} must be ${min} to ${max} characters`);
  return text;
}

/** The POST /public/signup body from the form's values; throws a FieldError. */
export function signupBody(values) {
  const v = values ?? {};
  const email = String(v.email ?? '').trim().toLowerCase();
  if (!validEmail(email)) throw new FieldError('email', 'Enter a valid email address');
  const slug = String(v.workspace_slug ?? '').trim().toLowerCase();
  if (!validSlug(slug)) {
    throw new FieldError('workspace_slug',
      'Workspace address must be 2 to 63 lowercase letters, digits or single hyphens, and not a reserved word');
  }
  const timezone = String(v.timezone ?? '');
  if (!TIMEZONES.some((zone) => zone.value === timezone)) throw new FieldError('timezone', 'Choose a time zone');
  const phone = String(v.phone ?? '');
  if (!validPhone(phone)) throw new FieldError('phone', 'Enter a valid phone number');
  const password = String(v.password ?? '');
  if (password.length < 14 || password.length > 1024) {
    throw new FieldError('password', 'Password must be at least 14 characters');
  }
  if (v.password_confirmation !== undefined && v.password_confirmation !== password) {
    throw new FieldError('password_confirmation', 'Passwords do not match');
  }
  return Object.freeze({
    email,
    workspace_slug: slug,
    timezone,
    phone: phone.trim(),
    password,
    restaurant_name: boundedName('restaurant_name', 'Restaurant name', v.restaurant_name, 2, 80),
    outlet_name: boundedName('outlet_name', 'Outlet name', v.outlet_name, 1, 80),
    city: boundedName('city', 'City', v.city, 2, 80),
    owner_name: boundedName('owner_name', 'Your name', v.owner_name, 2, 80),
    website: v.website ?? '',
  });
}

/** The verification body for a typed code; throws a FieldError on `code`. */
export function codeBody(signupId, typed) {
  const code = String(typed ?? '').replace(/\s+/g, '');
  if (!/^[0-9]{6}$/.test(code)) throw new FieldError('code', 'Enter the 6-digit code from the email');
  if (typeof signupId !== 'string' || signupId.length < 16) throw new FieldError('code', 'Start the sign-up again');
  return Object.freeze({ signup_id: signupId, code });
}

/** The link token carried in the address fragment ("#token=…"), or "". */
export function verificationToken(fragment) {
  const text = String(fragment ?? '').replace(/^#/, '');
  const token = new URLSearchParams(text).get('token') ?? '';
  return TOKEN.test(token) ? token : '';
}

/** "a••••••@example.com" for "asha.rao@example.com"; "" without both parts. */
export function maskEmail(email) {
  const text = String(email ?? '');
  const at = text.lastIndexOf('@');
  if (at < 1 || at === text.length - 1) return '';
  const user = [...text.slice(0, at)];
  const dots = Math.max(1, Math.min(user.length - 1, 6));
  return `${user[0]}${'•'.repeat(dots)}@${text.slice(at + 1)}`;
}

/** The tables to create: numbers from `first`, labels "Table N"; throws a FieldError. */
export function tablesPlan(count, seats, first = 1) {
  const n = Number(count);
  const s = Number(seats);
  const start = Number(first);
  if (!Number.isInteger(n) || n < 1 || n > 100) throw new FieldError('table_count', 'Create between 1 and 100 tables');
  if (!Number.isInteger(s) || s < 1 || s > 50) throw new FieldError('table_seats', 'Seats must be from 1 to 50');
  if (!Number.isInteger(start) || start < 1 || start + n - 1 > 9999) {
    throw new FieldError('table_count', 'Table numbers must stay between 1 and 9999');
  }
  return Object.freeze(Array.from({ length: n }, (_, i) =>
    Object.freeze({ number: start + i, label: `Table ${start + i}`, seats: s })));
}

/** The POST /staff body of the first-run setup; throws a FieldError. */
export function staffBody(values) {
  const v = values ?? {};
  const email = String(v.email ?? '').trim().toLowerCase();
  if (!validEmail(email)) throw new FieldError('staff_email', 'Enter the staff member’s email');
  const role = String(v.role ?? '');
  if (!STAFF_ROLES.some((r) => r.value === role)) throw new FieldError('staff_role', 'Choose a role');
  const password = String(v.password ?? '');
  if (password.length < 14 || password.length > 1024) {
    throw new FieldError('staff_password', 'Temporary password must be at least 14 characters');
  }
  const name = squash(v.name);
  if (codePoints(name) < 1 || codePoints(name) > 80 || hasControl(name)) {
    throw new FieldError('staff_name', 'Name must be 1 to 80 characters');
  }
  return Object.freeze({ name, email, role, password });
}

/** The setup step after `step`; the last stays last. */
export function nextStep(step) {
  const index = ONBOARDING_STEPS.findIndex((s) => s.value === step);
  if (index < 0) return ONBOARDING_STEPS[0].value;
  return ONBOARDING_STEPS[Math.min(index + 1, ONBOARDING_STEPS.length - 1)].value;
}

const text = (value) => (typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value));

const ACTIONS = Object.freeze({
  active: Object.freeze(['suspend']),
  suspended: Object.freeze(['approve']),
  pending_approval: Object.freeze(['approve', 'suspend']),
});

/** The console's model of GET /platform/signups; throws when the listing cannot be trusted. */
export function platformSignupModel(answer) {
  if (!Array.isArray(answer?.workspaces) || !Array.isArray(answer?.pending_verification)) {
    throw new Error('Sign-up listing is incomplete');
  }
  const counts = { active: 0, pending_approval: 0, suspended: 0 };
  const workspaces = answer.workspaces.map((w) => {
    if (typeof w?.tenant_id !== 'string' || !Object.hasOwn(ACTIONS, w?.status)) {
      throw new Error('Sign-up listing contains an invalid workspace');
    }
    counts[w.status] += 1;
    return Object.freeze({
      tenantId: w.tenant_id,
      slug: text(w.slug),
      name: text(w.name),
      ownerName: text(w.owner_name),
      ownerEmail: text(w.owner_email),
      ownerPhone: text(w.owner_phone),
      city: text(w.city),
      status: w.status,
      outlets: Number.isInteger(w.outlets) ? w.outlets : 0,
      createdAt: text(w.created_at),
      actions: ACTIONS[w.status],
    });
  });
  const pending = answer.pending_verification.map((p) => Object.freeze({
    id: text(p?.id),
    slug: text(p?.slug),
    restaurant: text(p?.restaurant_name),
    email: text(p?.email),
    city: text(p?.city),
    expiresAt: text(p?.expires_at),
  }));
  return Object.freeze({
    workspaces: Object.freeze(workspaces),
    pending: Object.freeze(pending),
    counts: Object.freeze(counts),
  });
}
