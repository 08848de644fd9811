// The signed-in Sendrel user as every view sees it, the sign-out flow and its dialog, and the
// web-redirect dialog.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import type { ReactNode } from 'react';
import { AccountContext, type AccountView } from '../../app/daemon-seam';
import { isDesktopShell, openExternal } from '../../app/shell-env';
import { cloud, cloudAuthApi, cloudWebRedirects, desktopCloud } from './account-deps';
import type { WebRedirects } from '../../cloud/desktop-client';
import { accountHooks } from './account-hooks';
import { SignOutDialog, WebRedirectDialog } from './account-dialogs';
import type { WebRedirectError } from '../../cloud/web-redirect';

export type AccountStatus = 'signed-in' | 'signed-out';
export type SignOutFlow = null | 'confirm' | 'removing' | 'failed';

export interface AccountProfile {
  email: string;
  penName: string;
  timezone: string;
}

export interface AccountApi {
  status: AccountStatus;
  profile: AccountProfile | null;
  signIn(email: string, password: string): Promise<void>;
  createAccount(email: string): Promise<void>;
  requestSignOut(): void;
  updateProfile(changes: Partial<AccountProfile>): Promise<void>;
  profileError: string | null;
  clearProfileError(): void;
  signOutFlow: SignOutFlow;
  showWebRedirect(redirect: WebRedirectError): void;
}

export interface AccountDeps {
  session: typeof cloud.session;
  operations: Pick<typeof desktopCloud, 'signInWithPassword' | 'createAccount' | 'getProfile' | 'getMe' | 'updateProfile' | 'signOut'>;
  needsPasswordSignIn(): boolean;
  inShell(): boolean;
  subscribeAuthEvents(handler: (event: unknown) => void): Promise<() => unknown>;
  serviceSignOut(): Promise<unknown>;
  openUrl(url: string): void;
  cloudOrigin: string;
  hooks: typeof accountHooks;
  /** Where the cloud client tells of a web redirect before raising it; absent in some tests. */
  webRedirects?: Pick<WebRedirects, 'install'>;
}

export function defaultAccountDeps(): AccountDeps {
  return {
    session: cloud.session,
    operations: desktopCloud,
    needsPasswordSignIn: cloud.needsPasswordSignIn,
    inShell: isDesktopShell,
    subscribeAuthEvents: (handler) => cloudAuthApi.subscribeAuthEvents(handler) as Promise<() => unknown>,
    serviceSignOut: () => cloudAuthApi.signOut(),
    openUrl: (url) => void openExternal(url),
    cloudOrigin: cloud.origin,
    hooks: accountHooks,
    webRedirects: cloudWebRedirects,
  };
}

const AccountApiContext = createContext<AccountApi | null>(null);

export function useAccount(): AccountApi {
  const api = useContext(AccountApiContext);
  if (!api) throw new Error('useAccount must be used within <AccountProvider>');
  return api;
}

const writer = (name: string) => (name.trim() === '' ? 'Writer' : name);

export function AccountProvider({ children, deps: given }: { children?: ReactNode; deps?: AccountDeps }) {
  const deps = useMemo(() => given ?? defaultAccountDeps(), [given]);
  const [status, setStatusState] = useState<AccountStatus>('signed-out');
  const [profile, setProfile] = useState<AccountProfile | null>(null);
  const [profileError, setProfileError] = useState<string | null>(null);
  const [signOutFlow, setSignOutFlow] = useState<SignOutFlow>(null);
  const [webRedirect, setWebRedirect] = useState<WebRedirectError | null>(null);

  // Read by event handlers that outlive a render.
  const statusRef = useRef<AccountStatus>('signed-out');
  const profileRef = useRef<AccountProfile | null>(null);
  const loading = useRef(false);
  const removing = useRef(false);
  const profileLoad = useRef(0);
  const change = useRef(0);

  const applyProfile = useCallback((next: AccountProfile | null) => {
    profileRef.current = next;
    setProfile(next);
  }, []);

  const setStatus = useCallback(
    (next: AccountStatus) => {
      const left = statusRef.current === 'signed-in' && next !== 'signed-in';
      statusRef.current = next;
      setStatusState(next);
      if (next !== 'signed-in') {
        loading.current = false;
        profileLoad.current++;
        applyProfile(null);
      }
      if (left) deps.hooks.leftSignedIn();
    },
    [deps, applyProfile],
  );

  const loadProfile = useCallback(async () => {
    const load = ++profileLoad.current;
    loading.current = true;
    let next: AccountProfile | null = null;
    if (!deps.needsPasswordSignIn()) {
      try {
        const p = await deps.operations.getProfile();
        next = { email: p.email, penName: writer(p.penName), timezone: p.timezone };
      } catch {
        next = null;
      }
    }
    if (!next) {
      try {
        const me = await deps.operations.getMe();
        next = { email: me.email, penName: writer(me.name), timezone: 'UTC' };
      } catch {
        next = null;
      }
    }
    if (load !== profileLoad.current) return;
    loading.current = false;
    applyProfile(next);
  }, [deps, applyProfile]);

  const enterSignedIn = useCallback(() => {
    setStatus('signed-in');
    void loadProfile();
  }, [setStatus, loadProfile]);

  useEffect(() => {
    let live = true;
    void deps.session.ensureLoaded().then(() => {
      if (live && deps.session.isSignedIn()) enterSignedIn();
    });
    const stopLocal = deps.session.onLocalSignOut(() => {
      if (!live) return;
      setStatus('signed-out');
      setSignOutFlow(null);
    });
    let stopEvents: (() => unknown) | null = null;
    if (deps.inShell()) {
      const onEvent = (event: unknown) => {
        const state = (event as { state?: unknown } | null)?.state;
        if (!live) return;
        if (state === 'signed_in') {
          if (removing.current) return;
          if (statusRef.current === 'signed-in' && (profileRef.current !== null || loading.current)) return;
          void deps.session
            .reloadSession()
            .catch(() => null)
            .then(() => {
              if (live && deps.session.isSignedIn() && !removing.current) enterSignedIn();
            });
        } else if (state === 'signed_out') {
          void deps.session
            .reloadSession()
            .catch(() => null)
            .then(() => {
              if (live && !deps.session.isSignedIn()) setStatus('signed-out');
            });
        }
      };
      deps.subscribeAuthEvents(onEvent).then(
        (stop) => {
          if (live) stopEvents = stop;
          else void Promise.resolve(stop()).catch(() => {});
        },
        () => {},
      );
    }
    return () => {
      live = false;
      stopLocal();
      if (stopEvents) void Promise.resolve(stopEvents()).catch(() => {});
    };
  }, [deps, enterSignedIn, setStatus]);

  const afterSignIn = useCallback(() => {
    setStatus('signed-in');
    deps.hooks.signedIn();
    void loadProfile();
  }, [deps, setStatus, loadProfile]);

  const signIn = useCallback(
    async (email: string, password: string) => {
      await deps.operations.signInWithPassword(email, password);
      afterSignIn();
    },
    [deps, afterSignIn],
  );

  const createAccount = useCallback(
    async (email: string) => {
      await deps.operations.createAccount(email);
      afterSignIn();
    },
    [deps, afterSignIn],
  );

  const updateProfile = useCallback(
    async (changes: Partial<AccountProfile>) => {
      const number = ++change.current;
      setProfileError(null);
      const before = profileRef.current;
      const merged = before ? { ...before, ...changes } : null;
      if (merged) applyProfile(merged);
      const sent = merged ?? { email: '', penName: '', timezone: 'UTC', ...changes };
      try {
        const saved = await deps.operations.updateProfile({ email: sent.email, pen_name: sent.penName, timezone: sent.timezone });
        if (number === change.current) applyProfile({ email: saved.email, penName: writer(saved.penName), timezone: saved.timezone });
      } catch (error) {
        if (number !== change.current) return;
        try {
          const fresh = await deps.operations.getProfile();
          if (number === change.current) applyProfile({ email: fresh.email, penName: writer(fresh.penName), timezone: fresh.timezone });
        } catch {
          if (number === change.current) applyProfile(before);
        }
        if (number === change.current) {
          setProfileError(error instanceof Error && error.message !== '' ? error.message : 'Couldn’t save your profile changes.');
        }
      }
    },
    [deps, applyProfile],
  );

  useEffect(() => deps.webRedirects?.install(setWebRedirect), [deps]);

  const requestSignOut = useCallback(() => setSignOutFlow((flow) => flow ?? 'confirm'), []);

  const signOut = useCallback(async () => {
    removing.current = true;
    setSignOutFlow('removing');
    await deps.operations.signOut({ clearKeychain: false });
    setStatus('signed-out');
    if (!deps.inShell()) {
      removing.current = false;
      setSignOutFlow(null);
      return;
    }
    try {
      await deps.serviceSignOut();
      removing.current = false;
      setSignOutFlow(null);
    } catch {
      setSignOutFlow('failed');
    }
  }, [deps, setStatus]);

  const dismissSignOut = useCallback(() => {
    setSignOutFlow((flow) => {
      if (flow === 'removing') return flow;
      if (flow === 'failed') removing.current = false;
      return null;
    });
  }, []);

  const api = useMemo<AccountApi>(
    () => ({
      status,
      profile,
      signIn,
      createAccount,
      requestSignOut,
      updateProfile,
      profileError,
      clearProfileError: () => setProfileError(null),
      signOutFlow,
      showWebRedirect: setWebRedirect,
    }),
    [status, profile, signIn, createAccount, requestSignOut, updateProfile, profileError, signOutFlow],
  );

  const view = useMemo<AccountView>(
    () => ({
      signedIn: status === 'signed-in',
      email: profile && profile.email !== '' ? profile.email : null,
      penName: profile?.penName ?? null,
      requestSignOut,
    }),
    [status, profile, requestSignOut],
  );

  return (
    <AccountApiContext.Provider value={api}>
      <AccountContext.Provider value={view}>
        {children}
        <SignOutDialog flow={signOutFlow} onSignOut={() => void signOut()} onDismiss={dismissSignOut} />
        <WebRedirectDialog
          redirect={webRedirect}
          cloudOrigin={deps.cloudOrigin}
          onOpen={(url) => {
            deps.openUrl(url);
            setWebRedirect(null);
          }}
          onDismiss={() => setWebRedirect(null)}
        />
      </AccountContext.Provider>
    </AccountApiContext.Provider>
  );
}

/** Whether the current session's pages need a password sign-in; follows both stores. */
export function useNeedsPasswordSignIn(): boolean {
  const subscribe = useCallback((listener: () => void) => {
    const a = cloud.session.subscribe(listener);
    const b = cloud.refusal.subscribe(listener);
    return () => {
      a();
      b();
    };
  }, []);
  return useSyncExternalStore(subscribe, cloud.needsPasswordSignIn);
}
