// Sharing a result: the one-line text, the host integration per system, and the way a share falls
// back to copying that text when anything on the way fails.
import { MAKER_SITE } from '../../app/shell-env';
import { shareApi } from '../../daemon';
import { invoke, isHostShell } from '../../host/bridge';
import { copyText } from '../../host/clipboard';
import type { KeyboardClass, TestSummary } from './score';
import { testLength } from './texts';

export const CARD_STEM = 'typing-test';
export const SHARE_TITLE = 'Typing test result';
export const SHARE_LABEL_MS = 2500;
/** The product's web address on cards and in the share text. */
export const PRODUCT_SITE = MAKER_SITE;
export const NEEDS_DESKTOP = 'sharing needs the desktop app';

export type ShareOutcome = 'shared' | 'shown' | 'saved' | 'copied' | 'failed' | 'cancelled';
export type ShareOs = 'windows' | 'macos' | 'other';

export const SHARE_LABELS: Readonly<Record<ShareOutcome, string | null>> = {
  shared: 'Shared',
  shown: null,
  saved: 'Saved to Downloads',
  copied: 'Copied',
  failed: 'Couldn’t share',
  cancelled: null,
};

export class ShareCancelledError extends Error {
  constructor() {
    super('share cancelled');
    this.name = 'ShareCancelledError';
  }
}

export interface ShareIntegration {
  os: ShareOs;
  renderCard(): Promise<string>;
  writeImage(stem: string, pngBase64: string, destination: 'cache' | 'downloads'): Promise<string>;
  shareFile(path: string, options: { title?: string; anchor?: { x: number; y: number } }): Promise<ShareOutcome>;
  revealInDir(path: string): Promise<unknown>;
  copyText(text: string): Promise<boolean>;
}

export function osOf(userAgent: string): ShareOs {
  const ua = userAgent.toLowerCase();
  if (ua.includes('windows')) return 'windows';
  if (ua.includes('mac')) return 'macos';
  return 'other';
}

export function shareText(summary: TestSummary, keyboard: KeyboardClass, site = PRODUCT_SITE): string {
  const parts: string[] = [];
  if (summary.peak) parts.push(`${Math.round(summary.peak.wpm)} wpm peak`);
  if (summary.accuracy !== null) parts.push(`${Math.round(summary.accuracy * 100)}% accuracy`);
  const on = keyboard === 'tallowmere' ? ' on my Tallowmere' : '';
  const extra = parts.length > 0 ? `, ${parts.join(', ')}` : '';
  return `I just typed ${Math.round(summary.averageWpm)} wpm${on} — ${testLength(summary.durationS).words.toLowerCase()} typing test${extra}. Quillmoor Corvane · ${site}`;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** The host's share calls; outside the desktop shell each one refuses. */
export function hostShareIntegration(renderCard: () => Promise<string>, userAgent = typeof navigator === 'undefined' ? '' : navigator.userAgent): ShareIntegration {
  const inShell = isHostShell();
  const host = <T>(command: string, args: Record<string, unknown>) => (inShell ? invoke<T>(command, args) : Promise.reject(new Error(NEEDS_DESKTOP)));
  const os = inShell ? osOf(userAgent) : 'other';
  return {
    os,
    renderCard,
    writeImage: (stem, pngBase64, destination) =>
      inShell ? (shareApi.writeImage(stem, pngBase64, destination) as Promise<string>) : Promise.reject(new Error(NEEDS_DESKTOP)),
    shareFile: async (path, options) => {
      try {
        if (os === 'macos') {
          const position = { x: options.anchor?.x ?? 0, y: options.anchor?.y ?? 0, preferredEdge: 'top' };
          await host('plugin:sharesheet|share_file', { path, mimeType: 'image/png', title: options.title ?? '', position });
          return 'shared';
        }
        if (!inShell) throw new Error(NEEDS_DESKTOP);
        await shareApi.shareFile(path, options.title);
        return 'shown';
      } catch (error) {
        if (/cancel/i.test(messageOf(error))) throw new ShareCancelledError();
        throw error;
      }
    },
    revealInDir: (path) => host('plugin:opener|reveal_item_in_dir', { path }),
    copyText,
  };
}

export async function shareResult(text: string, anchor: { x: number; y: number }, integration: ShareIntegration): Promise<ShareOutcome> {
  const copyInstead = async (): Promise<ShareOutcome> => ((await integration.copyText(text).catch(() => false)) ? 'copied' : 'failed');
  let card: string;
  try {
    card = await integration.renderCard();
  } catch {
    return copyInstead();
  }
  if (integration.os === 'other') {
    let path: string;
    try {
      path = await integration.writeImage(CARD_STEM, card, 'downloads');
    } catch {
      return copyInstead();
    }
    await integration.revealInDir(path).catch(() => {});
    return 'saved';
  }
  try {
    const path = await integration.writeImage(CARD_STEM, card, 'cache');
    return await integration.shareFile(path, { title: SHARE_TITLE, anchor });
  } catch (error) {
    return error instanceof ShareCancelledError ? 'cancelled' : copyInstead();
  }
}
