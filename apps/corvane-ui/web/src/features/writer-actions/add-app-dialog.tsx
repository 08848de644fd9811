// Adding an application: the one captured from the front, an installed one, or an identifier.
import { useState } from 'react';
import { Button, Dialog } from '../../kit';
import type { CatalogEntry } from './catalog';
import type { FocusedApp } from './focused-app';

export interface AddAppDialogProps {
  open: boolean;
  os: string;
  captured: FocusedApp | null;
  candidates: readonly { id: string; name: string }[];
  removed: readonly CatalogEntry[];
  nameOf(entry: CatalogEntry): string;
  onAdd(identity: string, name: string): void;
  onRestore(entry: CatalogEntry): void;
  onClose(): void;
}

function identifierHint(os: string): string {
  if (os === 'mac-os') return 'a macOS bundle id, e.g. com.brave.Browser.';
  if (os === 'linux') return 'the app’s WM_CLASS, e.g. obsidian.';
  return 'the app’s .exe file name, e.g. notepad.exe.';
}

function identifierPlaceholder(os: string): string {
  return os === 'mac-os' ? 'com.example.App' : os === 'windows' ? 'app.exe' : 'identifier';
}

export function AddAppDialog({ open, os, captured, candidates, removed, nameOf, onAdd, onRestore, onClose }: AddAppDialogProps) {
  const [picked, setPicked] = useState('');
  const [typed, setTyped] = useState('');
  const addTyped = () => {
    const id = typed.trim();
    if (id === '') return;
    setTyped('');
    onAdd(id, id);
  };
  return (
    <Dialog
      open={open}
      onOpenChange={(o) => !o && onClose()}
      title="Add an app"
      description="Give an app its own writer-action keystrokes. It starts from the default mapping and applies only while that app is in front."
      maxWidth="md"
      footer={
        <Button variant="text" onClick={onClose}>
          Cancel
        </Button>
      }
    >
      <section className="wa-add-section">
        <h3>Use the app in front</h3>
        <p>Switch to the target app, then return here. This captures the identity Corvane matches while typing.</p>
        <p className="wa-captured" data-testid="captured-app">
          {captured ? captured.name.trim() || captured.bundle_id : 'No app captured. Switch to another app and return.'}
        </p>
        <Button disabled={!captured} onClick={() => captured && onAdd(captured.bundle_id, captured.name.trim() || captured.bundle_id)}>
          Add this app
        </Button>
      </section>
      {candidates.length > 0 && (
        <section className="wa-add-section">
          <h3>Or pick an installed app</h3>
          <select aria-label="Installed app" value={picked} onChange={(e) => setPicked(e.target.value)}>
            <option value="">Choose an installed app…</option>
            {candidates.map((c) => (
              <option key={c.id} value={c.id}>
                {c.name}
              </option>
            ))}
          </select>
          <Button
            disabled={picked === ''}
            onClick={() => {
              const c = candidates.find((x) => x.id === picked);
              if (c) onAdd(c.id, c.name);
            }}
          >
            Add
          </Button>
        </section>
      )}
      <section className="wa-add-section">
        <h3>Or enter an identifier</h3>
        <p>
          <strong>Advanced:</strong> {identifierHint(os)}
        </p>
        <form
          onSubmit={(e) => {
            e.preventDefault();
            addTyped();
          }}
        >
          <input aria-label="App identifier" placeholder={identifierPlaceholder(os)} value={typed} onChange={(e) => setTyped(e.target.value)} />
          <Button type="submit">Add</Button>
        </form>
      </section>
      {removed.length > 0 && (
        <section className="wa-add-section">
          <h3>REMOVED APPS</h3>
          <p>Removed apps. Restoring returns their keystroke changes.</p>
          <ul className="wa-removed">
            {removed.map((e) => (
              <li key={e.bundle_id}>
                <span>{nameOf(e)}</span>
                <Button variant="text" aria-label={`Restore ${nameOf(e)}`} onClick={() => onRestore(e)}>
                  Restore
                </Button>
              </li>
            ))}
          </ul>
        </section>
      )}
    </Dialog>
  );
}
