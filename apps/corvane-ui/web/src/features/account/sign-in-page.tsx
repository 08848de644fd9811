// "/signin": sign in, reset a password or create an account, and the browser (passkey) sign-in.
import { useNavigate, useSearch } from '@tanstack/react-router';
import { useCallback, useEffect, useRef, useState } from 'react';
import type { FormEvent } from 'react';
import { useDaemon } from '../../app/daemon-seam';
import { Alert, BarsSpinner, Button, FormError, InputField, Link, Text, TOAST_READING_MS, useToast } from '../../kit';
import { ApiError } from '../../cloud';
import { useAccount } from './account-provider';
import { signInMessage, type SignInMode } from './sign-in-messages';
import { member, useSignInService } from './sign-in-service';
import './account.css';

type BrowserState = 'idle' | 'starting' | 'waiting';

const TEXTS: Record<SignInMode, { heading: string; blurb: string; button: string; busy: string }> = {
  signin: {
    heading: 'Sign in to Sendrel',
    blurb: 'Your Sendrel profile and your devices’ settings are managed from Corvane.',
    button: 'Sign in',
    busy: 'Signing in…',
  },
  forgot: {
    heading: 'Reset your password',
    blurb: 'Enter your account email to receive a password-reset link.',
    button: 'Email me a reset link',
    busy: 'Sending…',
  },
  create: {
    heading: 'Create your account',
    blurb: 'Enter your email to create a Sendrel account. A password-setup link is sent by email. Profile and account pages load after sign-in.',
    button: 'Create account',
    busy: 'Creating…',
  },
};

const SIGN_IN_AGAIN = 'Corvane signed you out after an update so it can keep you signed in more reliably. Please sign in again.';
const RESET_SENT = 'Check your email — we sent a link to reset your password.';

function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function SignInPage({ passwordVariant: forced }: { passwordVariant?: boolean } = {}) {
  const search = useSearch({ strict: false }) as { mode?: string };
  const passwordVariant = forced ?? search.mode === 'password';
  const account = useAccount();
  const service = useSignInService();
  const daemon = useDaemon();
  const navigate = useNavigate();
  const toast = useToast();

  const [mode, setModeState] = useState<SignInMode>('signin');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  const [resetSent, setResetSent] = useState(false);
  const [browser, setBrowser] = useState<BrowserState>('idle');
  const [offersBrowser, setOffersBrowser] = useState<boolean | null>(null);
  const [signInAgain, setSignInAgain] = useState(false);
  const pendingUrl = useRef<string | null>(null);
  const subscription = useRef<(() => unknown) | null>(null);
  const mounted = useRef(true);

  const stopEvents = useCallback(() => {
    const stop = subscription.current;
    subscription.current = null;
    if (stop) void Promise.resolve(stop()).catch(() => {});
  }, []);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      stopEvents();
    };
  }, [stopEvents]);

  useEffect(() => {
    if (account.status === 'signed-in') return;
    let live = true;
    service.methods().then(
      (answer) => {
        if (!live) return;
        setOffersBrowser(member(answer, 'probe_failed') === true ? null : member(answer, 'browser') === true);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [service, account.status, daemon.status?.kind, daemon.connectEpoch]);

  useEffect(() => {
    let live = true;
    service.status().then(
      (answer) => {
        if (live) setSignInAgain(member(answer, 'sign_in_again') === true);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [service, daemon.connectEpoch]);

  useEffect(() => {
    if (account.status === 'signed-in' && !passwordVariant) void navigate({ to: '/account' });
  }, [account.status, passwordVariant, navigate]);

  const setMode = (next: SignInMode) => {
    setModeState(next);
    setError(null);
    setResetSent(false);
    setInfo(null);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setBusy(true);
    setError(null);
    const typed = email.trim();
    try {
      if (mode === 'signin') {
        await account.signIn(typed, password);
        if (passwordVariant) void navigate({ to: '/account' });
      } else if (mode === 'forgot') {
        await service.requestPasswordReset(typed);
        setResetSent(true);
        setInfo(RESET_SENT);
        setBusy(false);
      } else {
        await account.createAccount(typed);
        if (passwordVariant) void navigate({ to: '/account' });
        toast.enqueueToast('Account created. Check your email for a password-setup link.', {
          status: 'info',
          closable: true,
          duration: TOAST_READING_MS,
        });
      }
    } catch (failure) {
      if (failure instanceof ApiError) console.error(`[account] ${mode} failed:`, failure.status, failure.body);
      if (mounted.current) {
        setError(signInMessage(mode, failure));
        setBusy(false);
      }
    }
  };

  const onAuthEvent = useCallback((event: unknown) => {
    const state = member(event, 'state');
    const message = member(event, 'message');
    const end = (text: string) => {
      if (!mounted.current) return;
      setBrowser('idle');
      setError(text);
    };
    if (state === 'denied') end('The sign-in was declined in the browser. Try again.');
    else if (state === 'expired') end('The browser did not come back in time. Try again, or sign in with your email and password.');
    else if (state === 'error') {
      end(typeof message === 'string' && message !== '' ? `Couldn’t complete the sign-in: ${message}` : 'Couldn’t complete the sign-in. Please try again.');
    }
  }, []);

  const startBrowser = async () => {
    setError(null);
    pendingUrl.current = null;
    setBrowser('starting');
    let methods: unknown = null;
    try {
      methods = await service.methods();
    } catch {
      methods = { probe_failed: true };
    }
    if (!mounted.current) return;
    if (member(methods, 'probe_failed') === true) {
      setBrowser('idle');
      setError('Couldn’t reach Sendrel to start a passkey sign-in. Check your connection and try again.');
      return;
    }
    if (member(methods, 'browser') !== true) {
      setBrowser('idle');
      setError('Sendrel isn’t offering passkey sign-in right now. Sign in with your email and password.');
      return;
    }
    try {
      const started = await service.startBrowserSignIn();
      if (!subscription.current) {
        const stop = await service.subscribeAuthEvents(onAuthEvent);
        if (!mounted.current) {
          void Promise.resolve(stop()).catch(() => {});
          return;
        }
        subscription.current = stop;
      }
      const url = member(started, 'authorization_url');
      if (typeof url !== 'string') throw new Error('no authorization URL');
      pendingUrl.current = url;
      service.openUrl(url);
      setBrowser('waiting');
    } catch (failure) {
      if (!mounted.current) return;
      setBrowser('idle');
      setError(`Couldn’t start the passkey sign-in (${errorMessage(failure)}). Sign in with your email and password instead.`);
    }
  };

  const cancelBrowser = () => {
    stopEvents();
    void service.cancelSignIn().catch(() => {});
    setBrowser('idle');
  };

  const texts = TEXTS[mode];
  const canSubmit = email.trim() !== '' && (mode !== 'signin' || password !== '') && !busy && !resetSent && browser === 'idle';
  const showPasskey = mode === 'signin' && !passwordVariant && offersBrowser !== false;

  return (
    <div className="qm-page qm-signin" data-testid="signin-page">
      <div className="qm-signin-card">
        <Text variant="h1">{texts.heading}</Text>
        <Text variant="body2" colour="base-text-weak">
          {texts.blurb}
        </Text>
        {signInAgain && <Alert status="info">{SIGN_IN_AGAIN}</Alert>}
        {info && <Alert status="info">{info}</Alert>}
        <FormError message={error} />
        {browser === 'waiting' ? (
          <div className="qm-signin-waiting">
            <Text variant="body1">
              Approve the sign-in in the browser window that opened. Corvane signs you in as soon as the browser sends you back.
            </Text>
            <BarsSpinner label="Waiting for your browser…" />
            <Text variant="body2">Waiting for your browser…</Text>
            <Link asButton onClick={() => pendingUrl.current && service.openUrl(pendingUrl.current)}>
              Open the sign-in page again
            </Link>
          </div>
        ) : (
          <form className="qm-signin-form" onSubmit={(e) => void submit(e)} noValidate>
            <InputField
              label="Email"
              type="email"
              autoComplete="username"
              value={email}
              disabled={busy || resetSent}
              onChange={(e) => setEmail(e.target.value)}
            />
            {mode === 'signin' && (
              <InputField
                label="Password"
                type="password"
                autoComplete="current-password"
                value={password}
                disabled={busy}
                onChange={(e) => setPassword(e.target.value)}
              />
            )}
            <Button type="submit" width="full" disabled={!canSubmit}>
              {busy ? texts.busy : texts.button}
            </Button>
            {showPasskey && (
              <div className="qm-signin-passkey">
                <Button type="button" variant="outlined" width="full" disabled={browser === 'starting' || busy} onClick={() => void startBrowser()}>
                  {browser === 'starting' ? 'Starting…' : 'Use a passkey'}
                </Button>
                <Text variant="caption" colour="base-text-weak">
                  Opens Sendrel in your browser.
                </Text>
              </div>
            )}
          </form>
        )}
        <div className="qm-signin-links">
          {browser === 'waiting' ? (
            <Link asButton onClick={cancelBrowser}>
              Cancel
            </Link>
          ) : mode === 'signin' ? (
            <>
              <Link asButton onClick={() => setMode('forgot')}>
                Forgot password?
              </Link>
              <span aria-hidden="true"> · </span>
              <Link asButton onClick={() => setMode('create')}>
                Create an account
              </Link>
            </>
          ) : (
            <Link asButton onClick={() => setMode('signin')}>
              ← Back to sign in
            </Link>
          )}
        </div>
      </div>
    </div>
  );
}
