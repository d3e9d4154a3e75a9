// The sign-in of the separate pages (tenant administration, the platform
// console) and the form widgets they share. Only the newest attempt may
// install a session: an answer that arrives after a newer attempt or after
// the page moved on (sign-out, page hidden) is dropped, and a session it
// carried is ended again so none is left open on the server.
import { request } from './api.js';
import { h } from './dom-builder.js';
import { tooManyAttemptsText } from '../rules/retry-time.js';

const messageOf = (error) => (error?.status === 429
  ? tooManyAttemptsText(error.retryAfterSeconds, new Date(), '', error.message)
  : error?.message || 'Something went wrong');

/** A labelled form control, with an optional hint under it. */
export function field(label, control, hint) {
  return h('label', { class: 'field' }, h('span', { class: 'field-label' }, label), control,
    hint ? h('span', { class: 'field-hint' }, hint) : null);
}

const edgeLogin = (body, isCurrent) => request('/auth/login', { method: 'POST', body, isCurrent });
const edgeLogout = (session) =>
  request('/auth/logout', { method: 'POST', body: {}, token: session.token, outlet: session.outlets?.[0]?.id });

/**
 * The attempts of one page. `refusal(session)` is '' for a session the page
 * may use, else the message shown instead; `login(body, isCurrent)` and
 * `logout(session)` talk to the edge unless given. `attempt(body)` settles
 * to { session }, { error } or null for an answer that came too late;
 * `cancel()` makes every attempt under way too late.
 */
export function signInAttempts({ refusal, login = edgeLogin, logout = edgeLogout }) {
  let generation = 0;
  const end = (session) => {
    if (session?.token) Promise.resolve().then(() => logout(session)).catch(() => {});
  };
  return {
    cancel() { generation += 1; },
    async attempt(body) {
      const mine = ++generation;
      const isCurrent = () => mine === generation;
      let session;
      try {
        session = await login(body, isCurrent);
      } catch (error) {
        return isCurrent() ? { error: messageOf(error) } : null;
      }
      if (!isCurrent()) {
        end(session);
        return null;
      }
      const refused = refusal(session);
      if (refused) {
        end(session);
        return { error: refused };
      }
      return { session };
    },
  };
}

/** The three credentials of a sign-in form (workspace, email, password). */
export function credentials(form) {
  return {
    tenant_slug: form.elements.tenant_slug.value.trim(),
    email: form.elements.email.value.trim(),
    password: form.elements.password.value,
  };
}

/**
 * Runs a sign-in form's submission: the button (id `submit`) shows `busy`
 * while it runs, a refusal goes to the line with id `error` and keeps what
 * was typed but the password. Settles as `attempt` does.
 */
export async function submitSignIn(event, { attempts, submit, error, label, busy = label }) {
  event.preventDefault();
  const form = event.currentTarget;
  const button = document.getElementById(submit);
  if (button.disabled) return null;
  button.disabled = true;
  button.textContent = busy;
  document.getElementById(error).textContent = '';
  const outcome = await attempts.attempt(credentials(form));
  form.elements.password.value = '';
  if (outcome?.error) {
    button.disabled = false;
    button.textContent = label;
    document.getElementById(error).textContent = outcome.error;
  }
  return outcome;
}
