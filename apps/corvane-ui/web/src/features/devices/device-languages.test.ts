import { describe, expect, it } from 'vitest';
import { DEVICE_LANGUAGES, deviceLanguage, layoutLabel, typingLanguages } from './device-languages';

describe('language table', () => {
  it('holds 100 layouts with unique ids', () => {
    expect(new Set(DEVICE_LANGUAGES.map((l) => l.id)).size).toBe(100);
  });

  it.each([
    ['cn_wb', { name: 'Chinese (Simplified, Wubi)', input: 'ime', families: ['quillmoor', 'marrowin'], deviceOnly: true, legacy: false }],
    ['ps', { name: 'Pashto, Pushto', input: 'direct', families: ['quillmoor', 'marrowin'], deviceOnly: false, legacy: true }],
    ['en_intl', { name: "English (Int'l)", input: 'direct', families: ['quillmoor', 'marrowin'], deviceOnly: false, legacy: true }],
    ['il', { name: 'Hebrew (Israel)', input: 'direct', families: ['nimbo'], deviceOnly: true, legacy: false }],
    ['th', { name: 'Thai [BETA]', input: 'direct', families: ['quillmoor', 'marrowin'], deviceOnly: false, legacy: false }],
    ['ph', { name: 'Filipino', input: 'direct', families: ['quillmoor', 'marrowin', 'nimbo'], deviceOnly: false, legacy: false }],
    ['de', { name: 'German', input: 'direct', families: ['quillmoor', 'marrowin', 'nimbo'], deviceOnly: false, legacy: true }],
    ['ko', { name: 'Korean [BETA]', input: 'ime', families: ['quillmoor', 'marrowin'], deviceOnly: false, legacy: true }],
  ])('%s is %j', (id, entry) => {
    expect(deviceLanguage(id)).toEqual({ id, ...entry });
  });
});

describe('typing languages of a family', () => {
  const ids = (family: string) => typingLanguages(family).map((l) => l.id);

  it('leave out English, the device-only layouts and each family’s exclusions', () => {
    const nimbo = ids('nimbo');
    const marrowin = ids('marrowin');
    for (const list of [nimbo, marrowin]) {
      for (const id of ['en', 'cn_wb', 'en_gb', 'il', 'es_latam']) expect(list).not.toContain(id);
    }
    for (const id of ['id', 'ph', 'pt_nt', 'ro', 'sw', 'wo', 'ara', 'ja']) expect(nimbo).not.toContain(id);
    for (const id of ['cs_qwerty', 'id', 'ph', 'sk_qwerty', 'th', 'tr_f', 'ur']) expect(marrowin).not.toContain(id);
    expect(nimbo).toContain('de');
    expect(marrowin).toEqual(expect.arrayContaining(['ara', 'ja', 'pt_nt', 'wo']));
    expect(nimbo).toHaveLength(59);
    expect(marrowin).toHaveLength(88);
  });

  it('reads the smart Hearthdeck as the quillmoor group and knows no other family', () => {
    expect(ids('smart-hearthdeck')).toEqual(ids('quillmoor'));
    expect(ids('smart-hearthdeck')).toEqual(ids('marrowin'));
    expect(ids('tallowmere')).toEqual([]);
    expect(ids('')).toEqual([]);
  });
});

describe('layout label', () => {
  it.each([
    ['en', 'English'],
    ['custom_3', 'Custom 3'],
    ['custom_12', 'Custom 12'],
    ['custom_x', 'Custom'],
    ['custom_', 'Custom'],
    ['fr_ch', 'French (Swiss)'],
    ['en_intl', "English (Int'l)"],
    ['xx_new', 'xx_new'],
  ])('%s reads %s', (id, label) => {
    expect(layoutLabel(id)).toBe(label);
  });
});
