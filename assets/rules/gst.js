// GST identification numbers: the state or territory their first two digits
// name, and the check character that ends them. Pure.

/** The GST state and territory codes with their names, in code order. */
export const GST_STATES = Object.freeze([
  ['01', 'Jammu and Kashmir'], ['02', 'Himachal Pradesh'], ['03', 'Punjab'], ['04', 'Chandigarh'],
  ['05', 'Uttarakhand'], ['06', 'Haryana'], ['07', 'Delhi'], ['08', 'Rajasthan'], ['09', 'Uttar Pradesh'],
  ['10', 'Bihar'], ['11', 'Sikkim'], ['12', 'Arunachal Pradesh'], ['13', 'Nagaland'], ['14', 'Manipur'],
  ['15', 'Mizoram'], ['16', 'Tripura'], ['17', 'Meghalaya'], ['18', 'Assam'], ['19', 'West Bengal'],
  ['20', 'Jharkhand'], ['21', 'Odisha'], ['22', 'Chhattisgarh'], ['23', 'Madhya Pradesh'], ['24', 'Gujarat'],
  ['26', 'Dadra and Nagar Haveli and Daman and Diu'], ['27', 'Maharashtra'], ['29', 'Karnataka'], ['30', 'Goa'],
  ['31', 'Lakshadweep'], ['32', 'Kerala'], ['33', 'Tamil Nadu'], ['34', 'Puducherry'],
  ['35', 'Andaman and Nicobar Islands'], ['36', 'Telangana'], ['37', 'Andhra Pradesh'], ['38', 'Ladakh'],
  ['97', 'Other Territory'],
].map(([code, name]) => Object.freeze({ code, name })));

const ALPHABET = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ';
const SHAPE = /^\d{2}[A-Z0-9]{10}[0-9A-Z]Z[0-9A-Z]$/;

/** The state of a GST state code or of a GSTIN's first two digits, or null. */
export function gstState(codeOrGstin) {
  const code = String(codeOrGstin ?? '').slice(0, 2);
  return GST_STATES.find((state) => state.code === code) ?? null;
}

/** "Karnataka (29)" for a GSTIN starting 29, '' when it names no state. */
export function stateLabel(gstin) {
  const state = gstState(gstin);
  return state ? `${state.name} (${state.code})` : '';
}

/**
 * The check character of a GSTIN's first fourteen characters: every second
 * character's value is doubled, a product's two base-36 digits are added, and
 * the check character tops the sum up to a multiple of 36. '' for a
 * character outside 0–9 and A–Z.
 */
export function gstinCheckCharacter(first14) {
  let sum = 0;
  const text = String(first14 ?? '').slice(0, 14);
  for (let i = 0; i < text.length; i += 1) {
    const value = ALPHABET.indexOf(text[i]);
    if (value < 0) return '';
    const product = value * (i % 2 === 0 ? 1 : 2);
    sum += Math.trunc(product / 36) + (product % 36);
  }
  return ALPHABET[(36 - (sum % 36)) % 36];
}

/** What is wrong with a GSTIN as typed (trimmed and upper-cased first), or '' when it is valid. */
export function gstinProblem(typed) {
  const gstin = String(typed ?? '').trim().toUpperCase();
  if (!SHAPE.test(gstin)) return 'Enter a valid 15-character GSTIN';
  if (!gstState(gstin)) return 'The GSTIN\u2019s first two digits name no state or territory';
  const check = gstinCheckCharacter(gstin.slice(0, 14));
  if (gstin[14] !== check) {
    return `The GSTIN\u2019s check character is wrong: it should be ${check} for these first 14 characters. Check the number.`;
  }
  return '';
}

/** A "YYYY-MM-DD" date as printed on Indian tax documents, "DD-MM-YYYY"; '' for anything else. */
export function documentDate(date) {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(date ?? ''));
  return match ? `${match[3]}-${match[2]}-${match[1]}` : '';
}
