// The system-wide shortcuts: the host's status list, a capture of a new combination per row, and
// the restore of the defaults.
import { useEffect, useState } from 'react';
import { Alert, Button, Skeleton } from '../../kit';
import { captureKey, displayAccelerator } from './accelerators';

export interface HotkeyStatus {
  id: string;
  label: string;
  accelerator: string;
  defaultAccelerator: string;
  registered: boolean;
  error: string | null;
  withheld: boolean;
}

export interface ShortcutClient {
  get(): Promise<unknown>;
  set(actionId: string, accelerator: string): Promise<unknown>;
  reset(): Promise<unknown>;
  subscribe(handler: (statuses: unknown) => void): Promise<() => void>;
}

function statusList(answer: unknown): HotkeyStatus[] | null {
  return Array.isArray(answer) ? (answer as HotkeyStatus[]) : null;
}

function failureText(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message !== '' ? message : 'Couldn’t save the shortcut.';
}

export function ShortcutEditor({ client, mac }: { client: ShortcutClient; mac: boolean }) {
  const [list, setList] = useState<HotkeyStatus[] | null>(null);
  const [unavailable, setUnavailable] = useState(false);
  const [capturing, setCapturing] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    let heard = false;
    let stop: (() => void) | null = null;
    const ask = () =>
      client.get().then(
        (answer) => {
          if (live && !heard) setList(statusList(answer) ?? []);
        },
        () => {
          if (live && !heard) setUnavailable(true);
        },
      );
    client
      .subscribe((statuses) => {
        const next = statusList(statuses);
        if (!live || next === null) return;
        heard = true;
        setUnavailable(false);
        setList(next);
      })
      .then(
        (unlisten) => {
          if (live) stop = unlisten;
          else unlisten();
          return ask();
        },
        () => ask(),
      );
    return () => {
      live = false;
      stop?.();
    };
  }, [client]);

  const save = (run: () => Promise<unknown>) => {
    run().then(
      (answer) => {
        const next = statusList(answer);
        if (next) setList(next);
      },
      (error: unknown) => setFailure(failureText(error)),
    );
  };

  useEffect(() => {
    if (capturing === null) return;
    const actionId = capturing;
    const onKeyDown = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      const outcome = captureKey(event, mac);
      if (outcome.kind === 'ignore') return;
      setCapturing(null);
      if (outcome.kind === 'set') save(() => client.set(actionId, outcome.accelerator));
    };
    window.addEventListener('keydown', onKeyDown, { capture: true });
    return () => window.removeEventListener('keydown', onKeyDown, { capture: true });
  }, [capturing, client, mac]);

  const shown = list?.filter((s) => !s.withheld) ?? [];
  return (
    <>
      <p className="qm-prefs-caption">
        {`System-wide shortcuts that work in any app, including while Corvane’s window is closed to the ${mac ? 'menu bar' : 'tray'}. Click Change, then press a new combination (Esc cancels, Backspace removes the shortcut).`}
      </p>
      {unavailable ? (
        <Alert status="info">
          <strong>Not available in the browser preview.</strong> System-wide shortcuts are registered by the Corvane app; run the desktop build to change them.
        </Alert>
      ) : list === null ? (
        <div data-testid="shortcuts-loading" className="qm-prefs-loading" style={{ height: 56 }}>
          <Skeleton height={56} />
        </div>
      ) : (
        <>
          {failure !== null && (
            <Alert
              status="error"
              action={
                <Button variant="text" colour="secondary" onClick={() => setFailure(null)}>
                  Dismiss
                </Button>
              }
            >
              {failure}
            </Alert>
          )}
          <ul className="qm-prefs-shortcuts">
            {shown.map((status) => {
              const active = capturing === status.id;
              return (
                <li key={status.id} className="qm-prefs-shortcut" data-testid={`shortcut-${status.id}`}>
                  <div className="qm-prefs-shortcut-row">
                    <span className="qm-prefs-shortcut-label">{status.label}</span>
                    <kbd className="qm-prefs-keybox" aria-label={`${status.label} shortcut`}>
                      {active ? 'Press keys…' : displayAccelerator(status.accelerator, mac)}
                    </kbd>
                    <Button variant="outlined" colour="secondary" onClick={() => setCapturing(active ? null : status.id)}>
                      {active ? 'Cancel' : 'Change'}
                    </Button>
                  </div>
                  {active && <p className="qm-prefs-caption">Press the new combination. Esc cancels, Backspace clears.</p>}
                  {status.error ? (
                    <Alert status="error">{status.error}</Alert>
                  ) : (
                    !status.registered && status.accelerator === '' && <p className="qm-prefs-caption">No shortcut assigned.</p>
                  )}
                </li>
              );
            })}
          </ul>
          <div className="qm-prefs-shortcut-footer">
            <span className="qm-prefs-caption">
              {`Defaults: ${shown.map((s) => displayAccelerator(s.defaultAccelerator, mac)).join(' · ')}`}
            </span>
            <Button variant="outlined" colour="secondary" onClick={() => save(() => client.reset())}>
              Restore defaults
            </Button>
          </div>
        </>
      )}
    </>
  );
}
