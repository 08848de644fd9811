// The card that installs the two Shortcuts-app shortcuts behind focus profiles on macOS. Only
// that system has them, so the card shows nothing unless the host answers "macos".
import { useCallback, useEffect, useRef, useState } from 'react';
import { Button, Paper, StatusDot } from '../../kit';
import { hostCall, isDesktopShell } from '../../app/shell-env';

export interface ShortcutHost {
  inShell(): boolean;
  call<T>(command: string, args: Record<string, unknown> | undefined, neutral: T): Promise<T>;
}

const shellHost: ShortcutHost = { inShell: isDesktopShell, call: hostCall };

const ITEMS = [
  { which: 'on', name: 'Quillmoor Focus On', missing: 'turns Do Not Disturb on' },
  { which: 'off', name: 'Quillmoor Focus Off', missing: 'turns it back off' },
] as const;

type Status = { on: boolean; off: boolean };
const MISSING: Status = { on: false, off: false };

export interface FocusShortcutCardProps {
  /** called once both shortcuts are installed (the setup moves on then) */
  onBothInstalled?: () => void;
  /** shows nothing once both are installed */
  hideWhenInstalled?: boolean;
  host?: ShortcutHost;
}

export function FocusShortcutCard({ onBothInstalled, hideWhenInstalled = false, host = shellHost }: FocusShortcutCardProps) {
  const [isMac, setIsMac] = useState(false);
  const [status, setStatus] = useState<Status>(MISSING);
  const told = useRef(false);

  useEffect(() => {
    if (!host.inShell()) return;
    let alive = true;
    host.call<unknown>('host_os', undefined, '').then(
      (os) => alive && setIsMac(os === 'macos'),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [host]);

  const recheck = useCallback(() => {
    if (!host.inShell()) return setStatus(MISSING);
    host.call<unknown>('focus_shortcuts_status', undefined, MISSING).then(
      (s) => {
        const v = (s ?? {}) as Partial<Status>;
        setStatus({ on: v.on === true, off: v.off === true });
      },
      () => setStatus(MISSING),
    );
  }, [host]);

  useEffect(() => {
    if (!isMac) return;
    recheck();
    window.addEventListener('focus', recheck);
    return () => window.removeEventListener('focus', recheck);
  }, [isMac, recheck]);

  const both = status.on && status.off;
  useEffect(() => {
    if (both && !told.current) {
      told.current = true;
      onBothInstalled?.();
    }
  }, [both, onBothInstalled]);

  if (!isMac || (hideWhenInstalled && both)) return null;
  return (
    <Paper className="focus-shortcut-card">
      <ul className="focus-shortcut-items">
        {ITEMS.map((item) => {
          const installed = status[item.which];
          return (
            <li key={item.which}>
              <StatusDot colour={installed ? 'success-text-strong' : 'text-secondary'} hollow={!installed} />
              <span className="focus-shortcut-name">{item.name}</span>
              <span className="focus-shortcut-state">{installed ? 'Installed' : item.missing}</span>
              {installed ? (
                <span aria-hidden="true">✓</span>
              ) : (
                <Button variant="outlined" aria-label={`Add ${item.name}`} onClick={() => void host.call('open_focus_shortcut', { which: item.which }, null).catch(() => {})}>
                  Add
                </Button>
              )}
            </li>
          );
        })}
      </ul>
      <p className="focus-shortcut-footer">
        <strong>Add</strong> opens the shortcut in the Shortcuts app. Select <strong>Add Shortcut</strong> to install it. The list refreshes on return.{' '}
        <Button variant="text" onClick={recheck}>
          Re-check
        </Button>
      </p>
    </Paper>
  );
}
