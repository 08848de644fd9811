import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { useContext } from 'react';
import { AccountContext } from '../../app/daemon-seam';
import { SessionStore, type SessionBackend } from '../../cloud/session';
import { AccountProvider, useAccount, type AccountApi, type AccountDeps } from './account-provider';
import { WebRedirectError } from '../../cloud/web-redirect';
import { webRedirects } from '../../cloud/desktop-client';

afterEach(() => cleanup());

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((a, b) => {
    resolve = a;
    reject = b;
  });
  return { promise, resolve, reject };
}

const profile = (penName = 'Ada', email = 'ada@example.com') => ({
  email,
  penName,
  timezone: 'Europe/Paris',
  bio: '',
  location: '',
  slug: '',
  isPublic: false,
  facebook: '',
  twitter: '',
  linkedin: '',
});

function setup({
  signedIn = true,
  inShell = true,
  backend = {} as Partial<SessionBackend>,
  operations = {} as Partial<AccountDeps['operations']>,
  webRedirects: redirects = undefined as AccountDeps['webRedirects'],
} = {}) {
  const session = new SessionStore(null);
  const load = vi.fn(async () => signedIn);
  session.installBackend({ load, establish: async () => {}, clear: async () => {}, ...backend });
  let emit: (event: unknown) => void = () => {};
  const hooks = { signedIn: vi.fn(), leftSignedIn: vi.fn() };
  const serviceSignOut = vi.fn(async () => null);
  const deps: AccountDeps = {
    session,
    operations: {
      signInWithPassword: vi.fn(async () => {
        await session.establish({ kind: 'create-account', email: 'x' });
      }),
      createAccount: vi.fn(async () => {}),
      getProfile: vi.fn(async () => profile()),
      getMe: vi.fn(async () => ({ email: 'ada@example.com', name: '' })),
      updateProfile: vi.fn(async () => profile()),
      signOut: vi.fn(async () => {
        session.clearLocal();
      }),
      ...operations,
    } as AccountDeps['operations'],
    needsPasswordSignIn: () => false,
    inShell: () => inShell,
    subscribeAuthEvents: async (handler) => {
      emit = handler;
      return () => {};
    },
    serviceSignOut,
    openUrl: vi.fn(),
    cloudOrigin: 'https://api.sendrel.test',
    hooks,
    webRedirects: redirects,
  };
  let api!: AccountApi;
  const views: unknown[] = [];
  function Probe() {
    api = useAccount();
    const view = useContext(AccountContext);
    views.push({ signedIn: view.signedIn, email: view.email, penName: view.penName });
    return <p data-testid="who">{api.profile?.penName ?? api.status}</p>;
  }
  render(
    <AccountProvider deps={deps}>
      <Probe />
    </AccountProvider>,
  );
  return { deps, session, load, hooks, serviceSignOut, api: () => api, emit: (e: unknown) => act(async () => emit(e)), views };
}

describe('the account provider', () => {
  test('useAccount outside the provider names it', () => {
    function Lost() {
      useAccount();
      return null;
    }
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<Lost />)).toThrow('useAccount must be used within <AccountProvider>');
    vi.restoreAllMocks();
  });

  test('a session found at start signs in and loads the profile; the header view follows', async () => {
    const t = setup();
    await waitFor(() => expect(screen.getByTestId('who').textContent).toBe('Ada'));
    expect(t.api().profile).toEqual({ email: 'ada@example.com', penName: 'Ada', timezone: 'Europe/Paris' });
    expect(t.views.at(-1)).toEqual({ signedIn: true, email: 'ada@example.com', penName: 'Ada' });
  });

  test('the profile falls back on /me, and "Writer" stands for an empty name', async () => {
    const t = setup({ operations: { getProfile: vi.fn(async () => Promise.reject(new Error('403'))) } });
    await waitFor(() => expect(t.api().profile).toEqual({ email: 'ada@example.com', penName: 'Writer', timezone: 'UTC' }));
  });

  test('a "signed_in" event while the profile is loaded changes nothing', async () => {
    const t = setup();
    await waitFor(() => expect(t.api().profile).not.toBeNull());
    const loads = t.load.mock.calls.length;
    await t.emit({ state: 'signed_in' });
    expect(t.load.mock.calls.length).toBe(loads);
    expect(t.deps.operations.getProfile).toHaveBeenCalledTimes(1);
  });

  test('"signed_in" while signed out reloads and signs in; "signed_out" whose reload finds none signs out', async () => {
    let signedIn = false;
    const t = setup({ signedIn: false, backend: { load: async () => signedIn } });
    await waitFor(() => expect(t.api().status).toBe('signed-out'));
    signedIn = true;
    await t.emit({ state: 'signed_in' });
    await waitFor(() => expect(t.api().profile?.penName).toBe('Ada'));
    await t.emit({ state: 'signed_out' });
    expect(t.api().status).toBe('signed-in');
    signedIn = false;
    await t.emit({ state: 'signed_out' });
    await waitFor(() => expect(t.api().status).toBe('signed-out'));
    expect(t.api().profile).toBeNull();
    expect(t.hooks.leftSignedIn).toHaveBeenCalledTimes(1);
  });

  test('a password sign-in signs in, tells the family store and loads the profile', async () => {
    const t = setup({ signedIn: false });
    await act(() => t.api().signIn('ada@example.com', 'pw'));
    expect(t.api().status).toBe('signed-in');
    expect(t.hooks.signedIn).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(t.api().profile?.penName).toBe('Ada'));
  });

  test('a local sign-out of the transport signs the view out', async () => {
    const t = setup();
    await waitFor(() => expect(t.api().profile).not.toBeNull());
    act(() => t.session.signOutLocally());
    expect(t.api().status).toBe('signed-out');
    expect(t.api().signOutFlow).toBeNull();
  });

  test('two quick edits: the first failing after the second was sent does not undo the second', async () => {
    const first = deferred<ReturnType<typeof profile>>();
    const second = deferred<ReturnType<typeof profile>>();
    const answers = [first, second];
    const t = setup({ operations: { updateProfile: vi.fn(() => answers.shift()!.promise) } });
    await waitFor(() => expect(t.api().profile).not.toBeNull());
    let a!: Promise<void>;
    let b!: Promise<void>;
    act(() => {
      a = t.api().updateProfile({ penName: 'Ada L' });
    });
    expect(t.api().profile?.penName).toBe('Ada L');
    act(() => {
      b = t.api().updateProfile({ penName: 'Ada Lovelace' });
    });
    await act(async () => {
      second.resolve(profile('Ada Lovelace'));
      await b;
      first.reject(new Error('HTTP 409'));
      await a;
    });
    expect(t.api().profile?.penName).toBe('Ada Lovelace');
    expect(t.api().profileError).toBeNull();
    expect(t.deps.operations.updateProfile).toHaveBeenLastCalledWith({ email: 'ada@example.com', pen_name: 'Ada Lovelace', timezone: 'Europe/Paris' });
  });

  test('a failed edit restores the profile from before when it cannot be read again', async () => {
    const getProfile = vi.fn(async () => profile());
    const t = setup({ operations: { getProfile, updateProfile: vi.fn(async () => Promise.reject(new Error(''))) } });
    await waitFor(() => expect(t.api().profile).not.toBeNull());
    getProfile.mockRejectedValue(new Error('down'));
    await act(() => t.api().updateProfile({ penName: 'Nope' }));
    expect(t.api().profile?.penName).toBe('Ada');
    expect(t.api().profileError).toBe('Couldn’t save your profile changes.');
  });
});

describe('the sign-out dialog', () => {
  test('confirm, removing (Escape does nothing), then closed; a failure offers Try again', async () => {
    const t = setup();
    await waitFor(() => expect(t.api().profile).not.toBeNull());
    const service = deferred<null>();
    t.serviceSignOut.mockImplementation(() => service.promise);
    act(() => t.api().requestSignOut());
    expect(screen.getByRole('dialog', { name: 'Sign out of Sendrel' })).toBeTruthy();
    expect(screen.getByText('Sign out of Sendrel?')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    await waitFor(() => expect(screen.getByRole('dialog', { name: 'Signing out' })).toBeTruthy());
    expect(screen.getByText('Removing your Sendrel sign-in from this computer.')).toBeTruthy();
    expect(screen.queryAllByRole('button')).toEqual([]);
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(screen.getByRole('dialog', { name: 'Signing out' })).toBeTruthy();
    // The local session ends once the cloud's sign-out answers, which may come after the dialog.
    await waitFor(() => expect(t.api().status).toBe('signed-out'));
    expect(t.deps.operations.signOut).toHaveBeenCalledWith({ clearKeychain: false });
    await act(async () => service.reject(new Error('no answer')));
    await waitFor(() => expect(screen.getByRole('dialog', { name: 'Sign-out not finished' })).toBeTruthy());
    t.serviceSignOut.mockResolvedValue(null);
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(t.serviceSignOut).toHaveBeenCalledTimes(2);
  });

  test('outside the shell the flow ends once the local session is gone', async () => {
    const t = setup({ inShell: false });
    await waitFor(() => expect(t.api().status).toBe('signed-in'));
    act(() => t.api().requestSignOut());
    fireEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(t.serviceSignOut).not.toHaveBeenCalled();
    expect(t.api().status).toBe('signed-out');
  });
});

describe('the web-redirect dialog', () => {
  test('names the URL’s host, opens it and closes; a URL that does not parse names the cloud’s host', async () => {
    const t = setup();
    act(() => t.api().showWebRedirect(new WebRedirectError('https://www.sendrel.test/settings/export', 'Export your writing')));
    expect(screen.getByRole('dialog', { name: 'Export your writing' })).toBeTruthy();
    expect(screen.getByText('https://www.sendrel.test/settings/export')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Open www.sendrel.test' }));
    expect(t.deps.openUrl).toHaveBeenCalledWith('https://www.sendrel.test/settings/export');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    act(() => t.api().showWebRedirect(new WebRedirectError('not a url', 'Delete your account')));
    expect(screen.getByRole('button', { name: 'Open api.sendrel.test' })).toBeTruthy();
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  test('a redirect the cloud client raises opens the dialog', async () => {
    const redirects = webRedirects();
    setup({ webRedirects: redirects });
    let raised: unknown = null;
    act(() => {
      try {
        redirects.raise(new WebRedirectError('https://api.sendrel.test/device/sync', 'Connect Dropbox'));
      } catch (error) {
        raised = error;
      }
    });
    expect(raised).toBeInstanceOf(WebRedirectError);
    expect(screen.getByRole('dialog', { name: 'Connect Dropbox' })).toBeTruthy();
  });
});
