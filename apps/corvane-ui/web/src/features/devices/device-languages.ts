// The keyboard languages of the writing devices, the families each reaches, and the label of a
// device's active layout.

export type LanguageFamily = 'quillmoor' | 'marrowin' | 'nimbo';

export interface DeviceLanguage {
  id: string;
  name: string;
  input: 'direct' | 'ime';
  families: readonly LanguageFamily[];
  /** Offered only on the device itself. */
  deviceOnly: boolean;
  legacy: boolean;
}

const NAMES: readonly (readonly [string, string])[] = [
  ["sq", "Albanian"],
  ["ara", "Arabic [BETA]"],
  ["hy", "Armenian"],
  ["az", "Azerbaijani"],
  ["bm", "Bambara"],
  ["be", "Belarusian"],
  ["bs", "Bosnian"],
  ["bg", "Bulgarian"],
  ["bg_ph", "Bulgarian (Phonetic)"],
  ["can", "Canadian Multilingual"],
  ["cn_py_s", "Chinese (Simplified) [BETA]"],
  ["cn_py_t", "Chinese (Traditional) [BETA]"],
  ["cn_wb", "Chinese (Simplified, Wubi)"],
  ["en_colemak", "Colemak (English)"],
  ["hr", "Croatian"],
  ["cs", "Czech"],
  ["cs_qwerty", "Czech (QWERTY)"],
  ["da", "Danish"],
  ["da_dv", "Danish (Dvorak)"],
  ["nl", "Dutch"],
  ["en_dvorak", "Dvorak (English)"],
  ["sw_dv", "Dvorak (Swedish)"],
  ["en", "English"],
  ["en_intl", "English (Int'l)"],
  ["en_intl_altgr", "English (Int'l AltGr)"],
  ["en_gb", "English (UK)"],
  ["eo", "Esperanto"],
  ["eo_en", "Esperanto (English Intl)"],
  ["et", "Estonian"],
  ["eurkey", "Eurkey"],
  ["fo", "Faroese"],
  ["ph", "Filipino"],
  ["fi", "Finnish"],
  ["fr", "French"],
  ["fr_be", "French (Belgian)"],
  ["fr_bp", "French (Bepo)"],
  ["fr_ca", "French (Canada)"],
  ["fr_dv", "French (Dvorak)"],
  ["fr_ch", "French (Swiss)"],
  ["ka", "Georgian"],
  ["de", "German"],
  ["de_dv", "German (Dvorak)"],
  ["de_sw", "German (Swiss)"],
  ["el", "Greek (Modern)"],
  ["ha", "Hausa"],
  ["he", "Hebrew [BETA]"],
  ["hu", "Hungarian"],
  ["is", "Icelandic"],
  ["il", "Hebrew (Israel)"],
  ["id", "Indonesian"],
  ["ga", "Irish"],
  ["it", "Italian"],
  ["ja", "Japanese [BETA]"],
  ["kk", "Kazakh"],
  ["ko", "Korean [BETA]"],
  ["ku", "Kurdish"],
  ["ky", "Kyrgyz"],
  ["lo", "Lao"],
  ["lv2", "Latvian (AltGr)"],
  ["lva", "Latvian (Apostrophe)"],
  ["ln", "Lingala"],
  ["lt", "Lithuanian"],
  ["mk", "Macedonian"],
  ["ms", "Malay"],
  ["mt", "Maltese"],
  ["mn", "Mongolian"],
  ["de_neo", "Neo (German)"],
  ["no", "Norwegian"],
  ["no_dv", "Norwegian (Dvorak)"],
  ["ps", "Pashto, Pushto"],
  ["fa", "Persian (Farsi)"],
  ["pl_dv", "Polish (Programmers Dvorak)"],
  ["pl_prog", "Polish (Programmers)"],
  ["pl_2", "Polish (QWERTY)"],
  ["pl", "Polish (QWERTZ)"],
  ["pt", "Portuguese"],
  ["pt_br", "Portuguese (Brazil)"],
  ["pt_nt", "Portuguese (Nativo)"],
  ["ro", "Romanian"],
  ["ru", "Russian"],
  ["sr_cyrillic", "Serbian (Cyrillic)"],
  ["sr_latin", "Serbian (Latin)"],
  ["sk", "Slovak"],
  ["sk_qwerty", "Slovak (QWERTY)"],
  ["sl", "Slovenian"],
  ["es", "Spanish"],
  ["es_dv", "Spanish (Dvorak)"],
  ["es_latam", "Spanish (Latin America)"],
  ["sw", "Swahili"],
  ["sv", "Swedish"],
  ["tg", "Tajik"],
  ["th", "Thai [BETA]"],
  ["tr", "Turkish"],
  ["tr_f", "Turkish (F)"],
  ["tk", "Turkmen"],
  ["uk", "Ukrainian"],
  ["ur", "Urdu [BETA]"],
  ["uz", "Uzbek"],
  ["vi", "Vietnamese"],
  ["wo", "Wolof"],
];

const IME = new Set(['cn_py_s', 'cn_py_t', 'cn_wb', 'ja', 'ko']);
const NIMBO_ONLY = new Set(['il']);
const WITHOUT_NIMBO = new Set(
  'ara hy az bm cn_py_s cn_py_t cn_wb cs_qwerty en_intl en_gb ka el ha he ja kk ko ku ky lo ln ms mn ps fa sk_qwerty es_latam tg th tr_f ur uz vi'.split(' '),
);
const DEVICE_ONLY = new Set(['cn_wb', 'en_gb', 'il', 'es_latam']);
const UNFLAGGED = new Set(['cs_qwerty', 'ph', 'id', 'sk_qwerty', 'th', 'tr_f', 'ur']);

const ALL_FAMILIES: readonly LanguageFamily[] = ['quillmoor', 'marrowin', 'nimbo'];

export const DEVICE_LANGUAGES: readonly DeviceLanguage[] = NAMES.map(([id, name]) => ({
  id,
  name,
  input: IME.has(id) ? 'ime' : 'direct',
  families: NIMBO_ONLY.has(id) ? ['nimbo'] : WITHOUT_NIMBO.has(id) ? ['quillmoor', 'marrowin'] : ALL_FAMILIES,
  deviceOnly: DEVICE_ONLY.has(id),
  legacy: !DEVICE_ONLY.has(id) && !UNFLAGGED.has(id),
}));

const byId = new Map(DEVICE_LANGUAGES.map((l) => [l.id, l]));

export function deviceLanguage(id: string): DeviceLanguage | undefined {
  return byId.get(id);
}

/** The language group of a service device family; the smart Hearthdeck's is "quillmoor". */
function groupOf(family: string): LanguageFamily | undefined {
  if (family === 'smart-hearthdeck' || family === 'quillmoor') return 'quillmoor';
  if (family === 'marrowin' || family === 'nimbo') return family;
  return undefined;
}

const NIMBO_EXCLUDED = new Set(['id', 'ph', 'pt_nt', 'ro', 'sw', 'wo', 'il']);
const OTHERS_EXCLUDED = new Set(['cs_qwerty', 'id', 'ph', 'sk_qwerty', 'th', 'tr_f', 'ur']);

/** The languages a family's device can be set to type in, in table order; none for an unknown family. */
export function typingLanguages(family: string): DeviceLanguage[] {
  const group = groupOf(family);
  if (group === undefined) return [];
  const excluded = group === 'nimbo' ? NIMBO_EXCLUDED : OTHERS_EXCLUDED;
  return DEVICE_LANGUAGES.filter(
    (l) => l.id !== 'en' && !l.deviceOnly && l.families.length > 0 && l.families.includes(group) && !excluded.has(l.id),
  );
}

/** How the device configuration names its active layout. */
export function layoutLabel(id: string): string {
  if (id === 'en') return 'English';
  if (id.startsWith('custom_')) {
    const rest = id.slice('custom_'.length);
    return /^[0-9]+$/.test(rest) ? `Custom ${Number(rest)}` : 'Custom';
  }
  return byId.get(id)?.name ?? id;
}
