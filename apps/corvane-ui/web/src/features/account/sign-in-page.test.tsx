import { createMemoryHistory, RouterProvider } from '@tanstack/react-router';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { DaemonContext } from '../../app/daemon-seam';
import { daemonValue } from '../../app/daemon-fixture';
import { firstLanding } from '../../app/first-screen';
import { createAppRouter } from '../../app/router';
import { SessionStore } from '../../cloud/session';
import { ToastProvider } from '../../kit';
import { AccountProvider, type AccountDeps } from './account-provider';
import { SignInServiceContext, type SignInService } from './sign-in-service';

afterEach(() => cleanup());
beforeEach(() => {
  firstLanding.done = true;
});

function mount(path: string, { signedIn = false, methods = { probe_failed: false, browser: true } as unknown } = {}) {
  const session = new SessionStore(null);
  session.installBackend({ load: async () => signedIn, establish: async () => {}, clear: async () => {} });
  const signInWithPassword = vi.fn(async () => {
    await session.establish({ kind: 'create-account', email: 'x' });
  });
  const deps: AccountDeps = {
    session,
    operations: {
      signInWithPassword,
      createAccount: vi.fn(async () => {}),
      getProfile: vi.fn(async () => ({ email: 'ada@example.com', penName: 'Ada', timezone: 'UTC' })),
      getMe: vi.fn(async () => ({ email: 'ada@example.com', name: 'Ada' })),
      updateProfile: vi.fn(),
      signOut: vi.fn(async () => {}),
    } as unknown as AccountDeps['operations'],
    needsPasswordSignIn: () => false,
    inShell: () => true,
    subscribeAuthEvents: async () => () => {},
    serviceSignOut: async () => null,
    openUrl: vi.fn(),
    cloudOrigin: 'https://api.sendrel.test',
    hooks: { signedIn: () => {}, leftSignedIn: () => {} },
  };
  let emit: (event: unknown) => void = () => {};
  const unsubscribe = vi.fn();
  const service: SignInService = {
    methods: vi.fn(async () => methods),
    status: vi.fn(async () => ({ signed_in: signedIn, sign_in_again: false, session_kept: 'keyring' })),
    startBrowserSignIn: vi.fn(async () => ({ authorization_url: 'https://api.sendrel.test/oauth/authorize?state=s1' })),
    subscribeAuthEvents: vi.fn(async (handler) => {
      emit = handler;
      return unsubscribe;
    }),
    cancelSignIn: vi.fn(async () => null),
    requestPasswordReset: vi.fn(async () => {}),
    openUrl: vi.fn(),
  };
  const router = createAppRouter(createMemoryHistory({ initialEntries: [path] }));
  render(
    <DaemonContext.Provider value={daemonValue({ devicesLoaded: true, connectEpoch: 1 })}>
      <AccountProvider deps={deps}>
        <ToastProvider>
          <SignInServiceContext.Provider value={service}>
            <RouterProvider router={router} />
          </SignInServiceContext.Provider>
        </ToastProvider>
      </AccountProvider>
    </DaemonContext.Provider>,
  );
  return { router, service, signInWithPassword, unsubscribe, emit: (e: unknown) => act(async () => emit(e)) };
}

// The frame's header has a "Sign in" of its own while signed out.
const submit = () => within(screen.getByRole('main')).getByRole('button', { name: 'Sign in' }) as HTMLButtonElement;

describe('the sign-in page', () => {
  test('signed in, "/signin" goes on to "/account", but the password variant shows the form', async () => {
    const plain = mount('/signin', { signedIn: true });
    await waitFor(() => expect(plain.router.state.location.pathname).toBe('/account'));
    cleanup();
    const variant = mount('/signin?mode=password', { signedIn: true });
    expect(await screen.findByRole('heading', { name: 'Sign in to Sendrel' })).toBeTruthy();
    expect(variant.router.state.location.pathname).toBe('/signin');
    expect(screen.queryByRole('button', { name: 'Use a passkey' })).toBeNull();
  });

  test('a password of spaces is allowed and only the e-mail is trimmed', async () => {
    const page = mount('/signin');
    await screen.findByRole('heading', { name: 'Sign in to Sendrel' });
    expect(submit().disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Email'), { target: { value: '  Ada@Example.com ' } });
    expect(submit().disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Password'), { target: { value: '   ' } });
    expect(submit().disabled).toBe(false);
    fireEvent.click(submit());
    await waitFor(() => expect(page.signInWithPassword).toHaveBeenCalledWith('Ada@Example.com', '   '));
    await waitFor(() => expect(page.router.state.location.pathname).toBe('/account'));
  });

  test('the passkey sign-in opens the browser, waits, and a denial brings the form back', async () => {
    const page = mount('/signin');
    fireEvent.click(await screen.findByRole('button', { name: 'Use a passkey' }));
    expect(await screen.findByText('Approve the sign-in in the browser window that opened. Corvane signs you in as soon as the browser sends you back.')).toBeTruthy();
    expect(page.service.openUrl).toHaveBeenCalledWith('https://api.sendrel.test/oauth/authorize?state=s1');
    fireEvent.click(screen.getByRole('button', { name: 'Open the sign-in page again' }));
    expect(page.service.openUrl).toHaveBeenCalledTimes(2);
    await page.emit({ state: 'denied' });
    expect(screen.getByText('The sign-in was declined in the browser. Try again.')).toBeTruthy();
    expect(submit()).toBeTruthy();
    // A second start keeps the one subscription; Cancel removes it and tells the service.
    fireEvent.click(screen.getByRole('button', { name: 'Use a passkey' }));
    await screen.findByText('Waiting for your browser…', { selector: 'p' });
    expect(page.service.subscribeAuthEvents).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(page.unsubscribe).toHaveBeenCalledTimes(1);
    expect(page.service.cancelSignIn).toHaveBeenCalledWith();
  });

  test.each([
    [{ probe_failed: true, browser: true }, 'Couldn’t reach Sendrel to start a passkey sign-in. Check your connection and try again.'],
    [{ probe_failed: false, browser: false }, 'Sendrel isn’t offering passkey sign-in right now. Sign in with your email and password.'],
  ])('a start the service cannot offer: %o', async (answer, message) => {
    const page = mount('/signin', { methods: { probe_failed: false, browser: true } });
    const button = await screen.findByRole('button', { name: 'Use a passkey' });
    (page.service.methods as ReturnType<typeof vi.fn>).mockResolvedValue(answer);
    fireEvent.click(button);
    expect(await screen.findByText(message)).toBeTruthy();
    expect(page.service.startBrowserSignIn).not.toHaveBeenCalled();
  });
});
