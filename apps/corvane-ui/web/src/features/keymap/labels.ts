// Short texts that describe actions, chains and layers wherever a binding is listed.
import { isObject, own, readChain } from './document';

const MODIFIER_SYMBOLS: Readonly<Record<string, string>> = {
  meta: '⌘',
  cmd: '⌘',
  ctrl: '⌃',
  control: '⌃',
  alt: '⌥',
  option: '⌥',
  shift: '⇧',
};

export const MEDIA_LABELS: Readonly<Record<string, string>> = {
  'play-pause': 'Play / Pause',
  stop: 'Stop',
  'next-track': 'Next track',
  'prev-track': 'Previous track',
  'fast-forward': 'Fast-forward',
  rewind: 'Rewind',
  eject: 'Eject',
  mute: 'Mute',
  'volume-up': 'Volume up',
  'volume-down': 'Volume down',
  'brightness-up': 'Brightness up',
  'brightness-down': 'Brightness down',
};

const text = (v: unknown): string => (typeof v === 'string' ? v : v === undefined ? '' : String(JSON.stringify(v)));

const upperOneChar = (key: string) => (Array.from(key).length === 1 ? key.toUpperCase() : key);

/** Modifier symbols joined without separator, a blank when there are any, then the key. */
export function comboText(modifiers: readonly unknown[], key: string): string {
  const symbols = modifiers.map((m) => own(MODIFIER_SYMBOLS, m) ?? text(m)).join('');
  return (symbols === '' ? '' : `${symbols} `) + upperOneChar(key);
}

/** An identifier made readable: "navigateBack" → "Navigate back", "set_target" → "Set target". */
export function readableId(id: string): string {
  const words = id.replace(/([a-z])([A-Z])/g, '$1 $2').replace(/[-_]/g, ' ').toLowerCase();
  return words.charAt(0).toUpperCase() + words.slice(1);
}

export function actionLabel(action: unknown): string {
  const a = isObject(action) ? action : {};
  const kind = a['kind'];
  switch (kind) {
    case 'keycode': {
      const modifiers = Array.isArray(a['modifiers']) ? a['modifiers'] : [];
      const key = text(a['key']);
      if (modifiers.length === 0 && key === 'special') return 'Console';
      if (modifiers.length === 0 && key === 'function') return 'Function';
      return comboText(modifiers, key);
    }
    case 'macro':
      return 'Macro';
    case 'layer-mod':
      return `Layer ${text(a['layer'])} · ${text(a['mode'])}`;
    case 'writer-action':
      return readableId(text(a['id']));
    case 'launcher-app':
      return `Launch ${text(a['target'])}`;
    case 'launcher-url':
      return 'Open URL';
    case 'timer-action':
      return `Timer · ${text(a['id'])}`;
    case 'wordometer-action':
      return `Wordometer · ${text(a['id'])}`;
    case 'media-key':
      return own(MEDIA_LABELS, a['usage']) ?? text(a['usage']);
    case 'disabled':
      return 'Off';
    default:
      return `Unknown action (${text(kind)})`;
  }
}

/** The primary action's label and " +N" for the further entries; empty when unassigned. */
export function chainSummary(chain: unknown): string {
  const { pre, primary, post } = readChain(chain);
  if (primary === null) return '';
  const more = pre.length + post.length;
  return actionLabel(primary) + (more > 0 ? ` +${more}` : '');
}

export function layerLabel(index: number): string {
  if (index === 0) return 'Base layer';
  if (index === 1) return 'Function layer';
  return `App layer ${index}`;
}
