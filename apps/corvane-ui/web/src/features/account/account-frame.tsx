// The frame around the four account pages, and the layout pieces they share.
import { Link as RouterLink } from '@tanstack/react-router';
import { useEffect, useRef, useState } from 'react';
import type { ReactNode } from 'react';
import { useDaemon } from '../../app/daemon-seam';
import { Alert, PageHeader, Separator, Text } from '../../kit';
import { useAccount, useNeedsPasswordSignIn } from './account-provider';
import { PasswordSignInNotice } from './password-sign-in-notice';
import { member, useSignInService } from './sign-in-service';
import { SignInPage } from './sign-in-page';
import './account.css';

export type AccountSection = 'account' | 'profile' | 'stats' | 'cloud';

const GROUPS: { section: AccountSection; label: string; to: string }[][] = [
  [
    { section: 'account', label: 'My Account', to: '/account' },
    { section: 'profile', label: 'Profile', to: '/account/profile' },
  ],
  [
    { section: 'stats', label: 'Writing Stats', to: '/account/stats' },
    { section: 'cloud', label: 'Cloud Services', to: '/account/cloud' },
  ],
];

const NO_KEYRING = 'This computer has no keyring, so you’ll need to sign in again after you log out or restart.';
const PASSWORD_SECTIONS: readonly AccountSection[] = ['account', 'profile', 'cloud'];

export interface AccountPagesFrameProps {
  active: AccountSection;
  title?: string;
  description?: string;
  children?: ReactNode;
}

export function AccountPagesFrame({ active, title, description, children }: AccountPagesFrameProps) {
  const account = useAccount();
  const needsPassword = useNeedsPasswordSignIn();
  const service = useSignInService();
  const { connectEpoch } = useDaemon();
  const [untilRestart, setUntilRestart] = useState(false);

  useEffect(() => {
    let live = true;
    service.status().then(
      (answer) => {
        if (live) setUntilRestart(member(answer, 'session_kept') === 'until-restart');
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [service, connectEpoch, account.status]);

  if (account.status !== 'signed-in') return <SignInPage passwordVariant={false} />;
  return (
    <div className="qm-page sendrel-settings-shell">
      <nav className="sendrel-settings-shell__nav" aria-label="Account">
        {GROUPS.map((group, i) => (
          <div key={i} className="sendrel-settings-shell__group">
            {i > 0 && <Separator />}
            {group.map((entry) => (
              <RouterLink
                key={entry.section}
                to={entry.to}
                className="sendrel-settings-shell__entry"
                data-active={entry.section === active ? 'true' : 'false'}
                aria-current={entry.section === active ? 'page' : undefined}
              >
                {entry.label}
              </RouterLink>
            ))}
          </div>
        ))}
        <Separator />
        <button type="button" className="sendrel-settings-shell__entry" onClick={account.requestSignOut}>
          Sign Out
        </button>
      </nav>
      <main className="sendrel-settings-shell__main">
        {title ? <PageHeader title={title} subtitle={description} /> : description ? <Text variant="body2">{description}</Text> : null}
        {untilRestart && <Alert status="info">{NO_KEYRING}</Alert>}
        {needsPassword && PASSWORD_SECTIONS.includes(active) ? <PasswordSignInNotice /> : children}
      </main>
    </div>
  );
}

/** Sections stacked with a fixed gap. */
export function AccountPanel({ children }: { children?: ReactNode }) {
  return <div className="qm-account-panel">{children}</div>;
}

export function AccountSectionBlock({
  id,
  title,
  action,
  description,
  focusTitle = false,
  children,
}: {
  id?: string;
  title: ReactNode;
  action?: ReactNode;
  description?: ReactNode;
  focusTitle?: boolean;
  children?: ReactNode;
}) {
  const heading = useRef<HTMLHeadingElement>(null);
  useEffect(() => {
    if (focusTitle) heading.current?.focus();
  }, [focusTitle]);
  return (
    <section className="qm-account-section" id={id}>
      <div className="qm-account-section__head">
        <h2 ref={heading} tabIndex={focusTitle ? -1 : undefined}>
          {title}
        </h2>
        {action && <div className="qm-account-section__action">{action}</div>}
      </div>
      {description && <Text variant="body2">{description}</Text>}
      {children}
    </section>
  );
}

/** An ISO time: first in the default style, then in the chosen one once the page is live. */
export function AccountTime({ iso, format }: { iso: string; format: Intl.DateTimeFormatOptions }) {
  const [live, setLive] = useState(false);
  useEffect(() => setLive(true), []);
  const date = new Date(iso);
  const shown = Number.isNaN(date.getTime()) ? iso : live ? date.toLocaleString(undefined, format) : date.toISOString();
  return <time dateTime={iso}>{shown}</time>;
}
