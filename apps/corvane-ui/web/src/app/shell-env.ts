// What the page knows about where it runs, and the helpers every page uses to reach the shell.
// In a browser preview (no shell) every host call is skipped and answers a neutral value.
import { useEffect, useState } from 'react';
import { invoke, isHostShell } from '../host/bridge';

export type WindowKind = 'widget' | 'kiosk' | 'main';

export function isDesktopShell(): boolean {
  return isHostShell();
}

/** Decided by the address's path, never by the route after "#". */
export function windowKind(path: string): WindowKind {
  if (path.startsWith('/widget/')) return 'widget';
  if (path.startsWith('/kiosk/')) return 'kiosk';
  return 'main';
}

export function isOutlineWidget(query: string): boolean {
  return new URLSearchParams(query).has('outline');
}

/** A host command, or `neutral` in a preview. Errors still reach the caller. */
export function hostCall<T>(command: string, args: Record<string, unknown> | undefined, neutral: T): Promise<T> {
  if (!isDesktopShell()) return Promise.resolve(neutral);
  return invoke<T>(command, args);
}

let internalBuildAnswer: Promise<boolean> | null = null;
let appVersionAnswer: Promise<string | null> | null = null;

/** Asked once per page load; false in a preview and on any error. */
export function internalBuild(): Promise<boolean> {
  internalBuildAnswer ??= hostCall<unknown>('internal_build', undefined, false).then(
    (answer) => answer === true,
    () => false,
  );
  return internalBuildAnswer;
}

/** The shell's application version, asked once per page load; null in a preview or on error. */
export function appVersion(): Promise<string | null> {
  appVersionAnswer ??= hostCall<unknown>('plugin:app|version', undefined, null).then(
    (answer) => (typeof answer === 'string' ? answer : null),
    () => null,
  );
  return appVersionAnswer;
}

/** Forgets the per-page-load answers (tests only). */
export function forgetShellAnswers(): void {
  internalBuildAnswer = null;
  appVersionAnswer = null;
}

function useAnswer<T>(ask: () => Promise<T>, initial: T, enabled = true): T {
  const [value, setValue] = useState(initial);
  useEffect(() => {
    if (!enabled) return;
    let live = true;
    void ask().then((v) => {
      if (live) setValue(v);
    });
    return () => {
      live = false;
    };
  }, [ask, enabled]);
  return value;
}

export function useInternalBuild(): boolean {
  return useAnswer(internalBuild, false);
}

export function useAppVersion(enabled = true): string | null {
  return useAnswer(appVersion, null, enabled);
}

// The maker's web hosts: links there carry the app's campaign tags.
export const MAKER_SITE = 'https://quillmoor.com/';
export const MAKER_SUPPORT_SITE = 'https://support.quillmoor.com/';
const MAKER_HOSTS = new Set(['quillmoor.com', 'www.quillmoor.com', 'support.quillmoor.com']);

export function taggedExternalUrl(url: string): string {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return url;
  }
  if (!MAKER_HOSTS.has(parsed.hostname.toLowerCase())) return url;
  if (!parsed.searchParams.has('utm_source')) parsed.searchParams.set('utm_source', 'quillmoor-corvane');
  if (!parsed.searchParams.has('utm_medium')) parsed.searchParams.set('utm_medium', 'app');
  return parsed.toString();
}

/** Opens a URL in the user's browser: the shell's opener, else a new window without opener. */
export async function openExternal(url: string): Promise<void> {
  const target = taggedExternalUrl(url);
  if (isDesktopShell()) {
    try {
      await invoke('plugin:opener|open_url', { url: target });
      return;
    } catch {
      // fall through to the web view's own window
    }
  }
  try {
    window.open(target, '_blank', 'noopener,noreferrer');
  } catch {
    // nothing more to try
  }
}
