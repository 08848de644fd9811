// The generic layered keymap editor (developer page): layer tabs, a grid of every position with
// what it does on the chosen layer, and the key-binding picker. Every write sends the whole
// document with the version it was read at.
import { useState } from 'react';
import { Alert, Button, LoadingState, errorMessage } from '../../kit';
import { KeymapPartlySavedError, KeymapVersionConflictError } from '../../daemon/apis';
import { KEYMAP_POSITIONS } from '../devices/adapt';
import { withMacro } from '../macros/macro-model';
import { documentVersion, readLayers, readMacros, type JsonObject } from './document';
import { genericKeyLabel } from './generic-key-labels';
import { layerNameToCommit, layerTabHint, MAX_LAYERS, primaryText, shownChain, withAddedLayer, withPrimary, withRenamedLayer, withResetBinding } from './generic-editor-model';
import { KeyBindingPicker } from './key-binding-picker';
import { useKeymapDocument, type KeymapReadApis } from './use-keymap-document';
import './keymap-page.css';

export interface GenericEditorApis extends KeymapReadApis {
  keymap: KeymapReadApis['keymap'] & { set(deviceId: string, doc: unknown, expectedVersion: number | null): Promise<unknown> };
}

const span = (from: string, to: string) => KEYMAP_POSITIONS.slice(KEYMAP_POSITIONS.indexOf(from), KEYMAP_POSITIONS.indexOf(to) + 1);
const GRID: readonly { title?: string; rows: readonly (readonly string[])[] }[] = [
  { rows: [KEYMAP_POSITIONS.filter((p) => p.startsWith('top-')), KEYMAP_POSITIONS.filter((p) => p.startsWith('num-'))] },
  { rows: [span('tab', 'backslash'), span('caps-lock', 'enter'), span('left-shift', 'right-shift'), span('left-control', 'right-meta')] },
  { rows: [['insert', 'home', 'page-up'], ['delete', 'end', 'page-down'], ['arrow-up', 'arrow-down', 'arrow-left', 'arrow-right']] },
  { title: 'Joystick', rows: [KEYMAP_POSITIONS.filter((p) => p.startsWith('joystick-'))] },
  { title: 'Timer', rows: [['timer-start-stop', 'timer-reset']] },
  { title: 'Wordometer', rows: [['wordometer-toggle']] },
];

export function writeErrorText(error: unknown): string {
  if (error instanceof KeymapVersionConflictError) return 'Settings changed on another machine. Review and try again.';
  return errorMessage(error);
}

export function GenericKeymapEditor({ apis, deviceId, connectEpoch = 0, stepLimit }: { apis: GenericEditorApis; deviceId: string; connectEpoch?: number; stepLimit: number }) {
  const { load, adopt } = useKeymapDocument(apis, deviceId, connectEpoch);
  const [layerIndex, setLayerIndex] = useState(0);
  const [renaming, setRenaming] = useState<{ index: number; text: string } | null>(null);
  const [picking, setPicking] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  if (load.state === 'loading' || load.state === 'idle') return <LoadingState label="Loading keymap…" />;
  if (load.state === 'failed') return <Alert status="error">{`Failed to load keymap: ${errorMessage(load.error)}`}</Alert>;
  const doc = load.doc;
  const layers = readLayers(doc);
  const macros = readMacros(doc);

  const write = async (next: JsonObject) => {
    try {
      adopt(await apis.keymap.set(deviceId, next, documentVersion(doc)));
      setError(null);
    } catch (e) {
      if (e instanceof KeymapVersionConflictError) adopt(e.current);
      else if (e instanceof KeymapPartlySavedError) adopt(e.written);
      setError(writeErrorText(e));
    }
  };
  const commitRename = () => {
    const name = renaming ? layerNameToCommit(renaming.text) : null;
    if (renaming && name !== null) void write(withRenamedLayer(doc, renaming.index, name));
    setRenaming(null);
  };

  return (
    <section className="km-generic" aria-label="Keymap">
      <h2>Keymap</h2>
      <div className="km-picker-tabs">
        <div role="tablist" aria-label="Layers" className="km-layer-tabs">
          {layers.map((l) =>
            renaming?.index === l.index ? (
              <input
                key={l.index}
                aria-label="Rename layer"
                autoFocus
                value={renaming.text}
                onChange={(e) => setRenaming({ index: l.index, text: e.target.value })}
                onBlur={commitRename}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') commitRename();
                  if (e.key === 'Escape') setRenaming(null);
                }}
              />
            ) : (
              <Button
                key={l.index}
                role="tab"
                aria-selected={l.index === layerIndex}
                variant={l.index === layerIndex ? 'filled' : 'outlined'}
                title={layerTabHint(l)}
                onClick={() => setLayerIndex(l.index)}
                onDoubleClick={() => setRenaming({ index: l.index, text: l.name })}
              >
                {l.name}
              </Button>
            ),
          )}
        </div>
        {layers.length < MAX_LAYERS && (
          <Button variant="text" onClick={() => void write(withAddedLayer(doc))}>
            + Add layer
          </Button>
        )}
      </div>
      {GRID.map((group, g) => (
        <div key={g} className="km-generic-group" role="group" aria-label={group.title}>
          {group.title && <h3 className="km-label">{group.title}</h3>}
          {group.rows.map((row, r) => (
            <div key={r} className="km-picker-row">
              {row.map((position) => {
                const label = genericKeyLabel(position);
                const action = primaryText(shownChain(layers, layerIndex, position)?.primary ?? null, macros);
                return (
                  <button key={position} type="button" className="km-generic-key qm-focus" title={`${label} → ${action} (click to edit)`} onClick={() => setPicking(position)}>
                    <strong>{label}</strong>
                    <span>{action}</span>
                  </button>
                );
              })}
            </div>
          ))}
        </div>
      ))}
      {error && <p className="km-foot-text" data-error="true" role="alert">{error}</p>}
      {picking !== null && (
        <KeyBindingPicker
          position={picking}
          primary={shownChain(layers, layerIndex, picking)?.primary ?? null}
          layers={layers}
          layerIndex={layerIndex}
          macros={macros}
          stepLimit={stepLimit}
          offerReset
          onCancel={() => setPicking(null)}
          onReset={() => {
            void write(withResetBinding(doc, layerIndex, picking));
            setPicking(null);
          }}
          onSave={(action, macro) => {
            const withNewMacro = macro ? { ...doc, macros: withMacro(Array.isArray(doc['macros']) ? doc['macros'] : [], macro) } : doc;
            void write(withPrimary(withNewMacro, layerIndex, picking, action));
            setPicking(null);
          }}
        />
      )}
    </section>
  );
}
