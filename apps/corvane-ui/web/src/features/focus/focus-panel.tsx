// The focus profiles the service keeps: each with its summary, the effects editor, a trial run,
// and the form that creates one. The list follows the service's "doc-changed" events only.
import { useEffect, useState } from 'react';
import { Alert, Button, Chip, ConfirmDialog, EditableTitle, Paper, errorToastText } from '../../kit';
import { focusBusyMessage, isFocusActivationBusy } from '../../daemon';
import { readInstalledApps, type InstalledApp } from '../writer-actions/focused-app';
import { EffectsEditor } from './effects-editor';
import { NAME_LIMIT, NEW_PROFILE_EFFECTS, checkProfileName, readFocusList, summaryChips, type FocusEffects, type FocusList, type FocusProfile } from './profile-model';

export interface FocusApis {
  focus: {
    list(): Promise<unknown>;
    create(name: string, effects: FocusEffects): Promise<unknown>;
    update(id: string, profile: FocusProfile): Promise<unknown>;
    delete(id: string): Promise<unknown>;
    restoreDefaults(): Promise<unknown>;
    activate(id: string): Promise<unknown>;
    toggle(): Promise<unknown>;
    subscribe(handler: (event: unknown) => void): Promise<() => unknown>;
  };
  apps: { list(): Promise<unknown> };
}

type Load = { state: 'loading' } | { state: 'failed'; error: string } | { state: 'ready'; list: FocusList };

export function FocusPanel({ apis, connectEpoch = 0 }: { apis: FocusApis; connectEpoch?: number }) {
  const [load, setLoad] = useState<Load>({ state: 'loading' });
  const [error, setError] = useState<string | null>(null);
  const [apps, setApps] = useState<InstalledApp[]>([]);
  const [editing, setEditing] = useState<string | null>(null);
  const [trial, setTrial] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<FocusProfile | null>(null);
  const [newName, setNewName] = useState('');
  const [nameError, setNameError] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    let stop: (() => unknown) | null = null;
    setLoad({ state: 'loading' });
    apis.focus.list().then(
      (answer) => alive && setLoad({ state: 'ready', list: readFocusList(answer) }),
      (e) => alive && setLoad({ state: 'failed', error: errorToastText('Failed to load focus profiles', e) }),
    );
    apis.focus
      .subscribe((event) => {
        if (alive && (event as { kind?: unknown } | null)?.kind === 'doc-changed') setLoad({ state: 'ready', list: readFocusList(event) });
      })
      .then(
        (s) => (alive ? (stop = s) : void s()),
        () => {},
      );
    apis.apps.list().then(
      (answer) => alive && setApps(readInstalledApps(answer)),
      () => {},
    );
    return () => {
      alive = false;
      stop?.();
    };
  }, [apis, connectEpoch]);

  /** Runs one action; its failure shows as the banner with the action's prefix. */
  const act = async (prefix: string, run: () => Promise<unknown>, busyText = false): Promise<boolean> => {
    setError(null);
    try {
      await run();
      return true;
    } catch (e) {
      setError(busyText && isFocusActivationBusy(e) ? focusBusyMessage : errorToastText(prefix, e));
      return false;
    }
  };

  if (load.state === 'loading') return <p className="focus-loading">Loading focus profiles…</p>;
  if (load.state === 'failed') return <Alert status="error">{load.error}</Alert>;

  const { profiles, active_id } = load.list;
  const create = async () => {
    const checked = checkProfileName(newName);
    if (!checked.ok) return setNameError(checked.error);
    setNameError(null);
    if (await act('Couldn’t create the profile', () => apis.focus.create(checked.name, NEW_PROFILE_EFFECTS))) setNewName('');
  };

  return (
    <div className="focus-panel">
      {error !== null && (
        <Alert status="error" action={<Button variant="text" onClick={() => setError(null)}>Dismiss</Button>}>
          {error}
        </Alert>
      )}
      {profiles.length === 0 ? (
        <Paper className="focus-empty">
          <h2>No focus profiles</h2>
          <p>The DND key requires a profile. Create one below, or restore the three defaults: Quick Sprint, Deep Work, and Pomodoro.</p>
          <Button onClick={() => void act('Couldn’t restore the default profiles', () => apis.focus.restoreDefaults())}>Restore default profiles</Button>
        </Paper>
      ) : (
        <ul className="focus-profiles">
          {profiles.map((p) => (
            <li key={p.id} className="focus-profile" data-profile={p.id}>
              <Paper>
                <div className="focus-profile-head">
                  <EditableTitle
                    value={p.name}
                    maxLength={NAME_LIMIT}
                    ariaLabel={`Rename ${p.name}`}
                    onCommit={(name) => void act('Couldn’t rename the profile', () => apis.focus.update(p.id, { ...p, name }))}
                  />
                  {p.id === active_id ? (
                    <Chip tone="success">Active</Chip>
                  ) : (
                    <Button variant="text" onClick={() => void act('Couldn’t make that profile active', () => apis.focus.activate(p.id))}>
                      Set active
                    </Button>
                  )}
                </div>
                <div className="focus-chips">
                  {summaryChips(p.effects).map((c) => (
                    <Chip key={c}>{c}</Chip>
                  ))}
                </div>
                <div className="focus-profile-actions">
                  <Button variant="outlined" aria-expanded={editing === p.id} onClick={() => setEditing(editing === p.id ? null : p.id)}>
                    Edit effects
                  </Button>
                  {trial === p.id ? (
                    <Button
                      variant="outlined"
                      onClick={async () => {
                        if (await act('Couldn’t end the focus session', () => apis.focus.toggle(), true)) setTrial(null);
                      }}
                    >
                      End test
                    </Button>
                  ) : (
                    <Button
                      variant="outlined"
                      onClick={async () => {
                        const started = await act('Couldn’t start the focus session', async () => {
                          await apis.focus.activate(p.id);
                          await apis.focus.toggle();
                        });
                        if (started) setTrial(p.id);
                      }}
                    >
                      Try it
                    </Button>
                  )}
                  <Button variant="text" onClick={() => setDeleting(p)}>
                    Delete
                  </Button>
                </div>
                {editing === p.id && (
                  <EffectsEditor
                    effects={p.effects}
                    apps={apps}
                    onChange={(effects) => void act('Couldn’t save the profile', () => apis.focus.update(p.id, { ...p, effects }))}
                  />
                )}
              </Paper>
            </li>
          ))}
        </ul>
      )}
      <form
        className="focus-create"
        onSubmit={(e) => {
          e.preventDefault();
          void create();
        }}
      >
        <label htmlFor="focus-new-name">NEW PROFILE NAME</label>
        <input id="focus-new-name" value={newName} onChange={(e) => setNewName(e.target.value)} aria-invalid={nameError !== null} />
        <Button type="submit">Create</Button>
        {nameError !== null && <p className="focus-field-error" role="alert">{nameError}</p>}
      </form>
      <ConfirmDialog
        isOpen={deleting !== null}
        title="Delete this Focus profile?"
        body={`${deleting?.name ? `"${deleting.name}"` : 'This profile'} and its effects (timer, launches, wordometer) will be deleted. This can’t be undone.`}
        confirmText="Delete profile"
        onCancel={() => setDeleting(null)}
        onConfirm={() => {
          const target = deleting;
          setDeleting(null);
          if (target) void act('Couldn’t delete the profile', () => apis.focus.delete(target.id));
        }}
      />
    </div>
  );
}
