// Before the doors open: sign-ins straight at the edge for the checks, the
// host's HA configuration, the outlet's own settings and public sign-up.
import { DEMO_PASSWORD } from './processes.mjs';
import { edgeFetch } from './transport.mjs';
import { menuItemRecord, providerSettingsBody, newKey } from './client.mjs';

const WORKSPACE = 'demo';
const OUTLET = 'out_indiranagar';
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

export async function directLogin(origin, email, workspace = WORKSPACE) {
  for (let i = 0; i < 20; i += 1) {
    const answer = await edgeFetch(origin, '/api/v1/auth/login', {
      method: 'POST', headers: { Accept: 'application/json', 'Content-Type': 'application/json' },
      body: JSON.stringify({ tenant_slug: workspace, email, password: DEMO_PASSWORD }),
    });
    if (answer.ok) return answer.body.token;
    await sleep(500);
  }
  throw new Error(`cannot sign in ${email} at ${origin}`);
}

export async function staffRead(origin, token, apiPath) {
  const answer = await edgeFetch(origin, `/api/v1${apiPath}`, {
    headers: { Accept: 'application/json', Authorization: `Bearer ${token}`, 'X-Outlet-ID': OUTLET },
  });
  if (!answer.ok) throw new Error(`GET ${apiPath}: ${answer.status} ${JSON.stringify(answer.body)}`);
  return answer.body;
}

export async function hostHaConfig(host) {
  const answer = await fetch(`${host.origin}/runtime-config.js`, { headers: { Cookie: `tabrix_key=${host.key}` } });
  const text = await answer.text();
  const value = text.match(/export const HA_CONFIG = (.*);/)?.[1] ?? 'null';
  return JSON.parse(value);
}

// The outlet as a manager sets it up before opening: tax invoices, a second
// kiosk, two delivery channels calling back to the platform's receiver.
export async function prepareOutlet(run, world, manager, receiver) {
  const notes = [];
  const settings = await manager.read('/invoicing/settings');
  if (settings) {
    const s = settings.settings;
    const answer = await manager.command('setup-billing', '/invoicing/settings', {
      method: 'PATCH', keying: 'none',
      body: {
        tax_mode: 'gst', prices_include_tax: false, default_tax_rate_id: 'gst5', service_charge_bp: 0, round_to_minor: 0,
        cashier_max_discount_bp: s.cashier_max_discount_bp, invoice_prefix: s.invoice_prefix, legal_name: 'Demo Foods Pvt Ltd',
        gstin: '29ABCDE1234F1Z5', fssai_number: '', version: s.version,
      },
    });
    if (!answer) notes.push('tax invoices not switched on');
  }
  await manager.command('setup-kiosk', '/service-points', { keying: 'none', body: { kind: 'kiosk', label: 'Kiosk 2' } });
  const points = await manager.read('/service-points');
  world.counterPoint = points.points.find((p) => p.kind === 'counter' && p.active);
  world.kioskPoints = points.points.filter((p) => p.kind === 'kiosk' && p.active).slice(0, 2);
  world.board = points.boards.find((b) => b.active);
  world.tables = (await manager.read('/tables')).tables;
  world.menu = (await manager.read('/menu')).items.map(menuItemRecord);
  const providers = await manager.read('/aggregators');
  for (const provider of ['swiggy', 'zomato']) {
    const current = providers?.providers.find((p) => p.provider === provider);
    const secret = newKey().replaceAll('-', '') + newKey().replaceAll('-', '');
    const ok = await manager.command('setup-channel', `/aggregators/${provider}`, {
      method: 'PATCH', keying: 'none',
      body: providerSettingsBody(current, { enabled: true, accepting: true, external_store_id: `soak-${provider}`, callback_url: receiver.url(provider), secret }),
    });
    if (!ok) {
      notes.push(`${provider} channel not set up`);
      continue;
    }
    world.secrets.set(`/callbacks/${provider}`, secret);
  }
  const saved = await manager.read('/aggregators');
  for (const provider of saved?.providers ?? []) {
    if (world.secrets.has(`/callbacks/${provider.provider}`) && provider.webhook_path) {
      world.channels.push({ provider: provider.provider, webhookPath: provider.webhook_path, secret: world.secrets.get(`/callbacks/${provider.provider}`) });
    }
  }
  return notes;
}

export async function openSignup(origin) {
  const token = await directLogin(origin, 'operator@tabrix.example', 'platform');
  const answer = await edgeFetch(origin, '/api/v1/platform/signup-settings', {
    method: 'PATCH',
    headers: { Accept: 'application/json', 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify({ open: true, require_approval: false }),
  });
  return answer.ok && answer.body.effective_open === true;
}
