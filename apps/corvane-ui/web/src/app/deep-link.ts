// Links of the program's own scheme, handed over by the shell, turned into one action each: open
// a page, or complete a browser sign-in. Nothing is performed before the first landing, so a
// link the program was started with is not overridden by the landing page.
import { useEffect, useRef } from 'react';
import { menuPages, type MenuPage } from './menu-pages';
import { isDesktopShell } from './shell-env';

export const DEEP_LINK_SCHEME = 'quillmoor-corvane';
export const DEEP_LINK_EVENT = 'deep-link://open';
const SIGN_IN_CALLBACK_KEY = 'auth/callback';

export type DeepLinkAction = { kind: 'navigate'; route: string } | { kind: 'auth-callback'; url: string };

const LINK = /^([a-z][a-z0-9+.-]*):\/\/(.*)$/is;

function actionOfLink(link: unknown, pages: readonly MenuPage[]): DeepLinkAction | null {
  if (typeof link !== 'string') return null;
  const trimmed = link.trim();
  const match = LINK.exec(trimmed);
  if (!match || match[1]?.toLowerCase() !== DEEP_LINK_SCHEME) return null;
  const key = (match[2] ?? '')
    .split(/[?#]/, 1)[0]!
    .replace(/^\/+|\/+$/g, '')
    .toLowerCase();
  const page = pages.find((p) => p.deepLinkKey !== null && p.deepLinkKey === key);
  if (page) return { kind: 'navigate', route: page.path };
  if (key === SIGN_IN_CALLBACK_KEY) return { kind: 'auth-callback', url: trimmed };
  return null;
}

/** The first link of the list that means something wins. */
export function deepLinkAction(payload: unknown, pages: readonly MenuPage[] = menuPages): DeepLinkAction | null {
  if (!Array.isArray(payload)) return null;
  for (const link of payload) {
    const action = actionOfLink(link, pages);
    if (action) return action;
  }
  return null;
}

export interface DeepLinkDeps {
  listen(onLinks: (payload: unknown) => void): Promise<() => void>;
  /** The links the program was started with, or none. */
  startLinks(): Promise<unknown>;
  navigate(route: string): void;
  completeSignIn(url: string): Promise<unknown>;
}

// Once per page load: a remount of the root must not open the start-up link a second time.
let startLinks: Promise<unknown> | null = null;
let startLinksTaken = false;

/** Forgets the start-up links of this page load (tests only). */
export function forgetStartLinks(): void {
  startLinks = null;
  startLinksTaken = false;
}

async function perform(action: DeepLinkAction, deps: DeepLinkDeps): Promise<void> {
  if (action.kind === 'navigate') {
    deps.navigate(action.route);
    return;
  }
  try {
    const answer = await deps.completeSignIn(action.url);
    if ((answer as { ok?: unknown } | null)?.ok === false) {
      console.warn('[deep-link] sign-in redirect matched no pending grant (stale or replaced); ignored');
    }
  } catch (error) {
    console.warn('[deep-link] sign-in redirect was not accepted:', error);
  }
}

export function useDeepLinks(ready: boolean, deps: DeepLinkDeps): void {
  const readyRef = useRef(ready);
  const held = useRef<DeepLinkAction | null>(null);
  const depsRef = useRef(deps);
  depsRef.current = deps;

  useEffect(() => {
    readyRef.current = ready;
    if (!ready || !held.current) return;
    const action = held.current;
    held.current = null;
    void perform(action, depsRef.current);
  }, [ready]);

  useEffect(() => {
    if (!isDesktopShell()) return;
    let live = true;
    let stop: (() => void) | null = null;
    const offer = (payload: unknown) => {
      if (!live) return;
      const action = deepLinkAction(payload);
      if (!action) return;
      if (readyRef.current) void perform(action, depsRef.current);
      else held.current = action;
    };
    // The shell's operations may fail in any way; none of that reaches the page.
    const deps = depsRef.current;
    Promise.resolve()
      .then(() => deps.listen(offer))
      .then(
        (unlisten) => {
          if (live) stop = unlisten;
          else unlisten();
        },
        () => {},
      );
    startLinks ??= Promise.resolve().then(() => deps.startLinks());
    startLinks.then(
      (answer) => {
        if (!live || startLinksTaken) return;
        startLinksTaken = true;
        offer(answer);
      },
      () => {},
    );
    return () => {
      live = false;
      stop?.();
    };
  }, []);
}
