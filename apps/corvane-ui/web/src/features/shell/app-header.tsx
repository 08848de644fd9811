// The bar across the top of the main window: the product mark, the cloud-sync indicator, "Sign in"
// while signed out and the menu.
import * as Menu from '@radix-ui/react-dropdown-menu';
import { Link, useNavigate } from '@tanstack/react-router';
import { Fragment } from 'react';
import { useAccountView } from '../../app/daemon-seam';
import { MAKER_SITE, openExternal, useInternalBuild } from '../../app/shell-env';
import { Button } from '../../kit';
import { CloudSyncIndicator } from './frame-slots';

type MenuEntry = { label: string; path: string } | { label: string; command: () => void };

export function headerMenuGroups(signedIn: boolean, signOut: () => void): MenuEntry[][] {
  const groups: MenuEntry[][] = [
    [
      { label: 'Devices', path: '/overview' },
      { label: 'Typing test', path: '/typing-test' },
    ],
  ];
  if (signedIn) {
    groups.push([
      { label: 'My Account', path: '/account' },
      { label: 'Profile', path: '/account/profile' },
      { label: 'Writing Stats', path: '/account/stats' },
      { label: 'Cloud Services', path: '/account/cloud' },
    ]);
  }
  groups.push([
    { label: 'Preferences', path: '/preferences' },
    { label: 'Diagnostics', path: '/diagnostics' },
    { label: 'About Corvane', path: '/about' },
    { label: 'Store', command: () => void openExternal(MAKER_SITE) },
  ]);
  if (signedIn) groups.push([{ label: 'Sign out', command: signOut }]);
  return groups;
}

// The mark and the word are drawn by the style sheet, so the button's name is its label alone.
function WordMark() {
  return <span className="qm-header-mark" aria-hidden="true" />;
}

/** The engineering pages an internal build links from the header. */
export const ENGINEERING_LINKS = [
  { label: 'Factory', path: '/factory' },
  { label: 'Debug', path: '/debug' },
  { label: 'Power', path: '/power' },
] as const;

export function AppHeader() {
  const account = useAccountView();
  const navigate = useNavigate();
  const internal = useInternalBuild();
  const groups = headerMenuGroups(account.signedIn, account.requestSignOut);
  const menuText = account.signedIn ? (account.penName ?? 'Account') : 'Menu';
  return (
    <header className="qm-header">
      <div className="qm-header-start">
        <button type="button" className="qm-header-home qm-press" aria-label="Go to device overview" onClick={() => void navigate({ to: '/overview' })}>
          <WordMark />
          <span className="qm-header-product" aria-hidden="true" />
        </button>
        {internal && (
          <span className="qm-header-internal" aria-label="Internal build" role="note">
            INTERNAL
          </span>
        )}
      </div>
      <div className="qm-header-end">
        <CloudSyncIndicator />
        {internal &&
          ENGINEERING_LINKS.map((link) => (
            <Button key={link.path} variant="text" colour="secondary" width="auto" onClick={() => void navigate({ to: link.path })}>
              {link.label}
            </Button>
          ))}
        {!account.signedIn && (
          <Button variant="text" colour="secondary" width="auto" onClick={() => void navigate({ to: '/signin' })}>
            Sign in
          </Button>
        )}
        <Menu.Root modal={false}>
          <Menu.Trigger asChild>
            {/* The name starts with the shown text, so speech users can say what they see. */}
            <Button variant="outlined" colour="secondary" width="auto" aria-label={account.signedIn ? `${menuText}, open account menu` : 'Open menu'}>
              {menuText}
            </Button>
          </Menu.Trigger>
          <Menu.Portal>
            <Menu.Content className="qm-menu" align="end" sideOffset={6}>
              {groups.map((group, index) => (
                <Fragment key={group[0]!.label}>
                  {index > 0 && <Menu.Separator className="qm-menu-separator" />}
                  {group.map((entry) =>
                    'path' in entry ? (
                      <Menu.Item key={entry.label} asChild className="qm-menu-item">
                        <Link to={entry.path}>{entry.label}</Link>
                      </Menu.Item>
                    ) : (
                      <Menu.Item key={entry.label} className="qm-menu-item" onSelect={entry.command}>
                        {entry.label}
                      </Menu.Item>
                    ),
                  )}
                </Fragment>
              ))}
            </Menu.Content>
          </Menu.Portal>
        </Menu.Root>
      </div>
    </header>
  );
}
