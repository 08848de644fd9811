// The "/keymap" route: the Tallowmere drawing in one layer view, the editor of the selected key,
// knob or aux button, and the keymap's export and import. The selected key is lit on the keyboard.
import { useEffect, useMemo, useState } from 'react';
import { Alert, Button, LoadingState, PageHeader, RadioGroup, errorMessage } from '../../kit';
import { useDaemon } from '../../app/daemon-seam';
import { hasCapability, type CapabilityRecord } from '../../daemon/capabilities';
import { KeymapPartlySavedError, KeymapVersionConflictError } from '../../daemon/apis';
import { useKeycapLegends, useSlotsHostOs } from '../devices/keycap-legends';
import { KeycapProfilePicker } from '../devices/keycap-profile-picker';
import { formatDrumTime } from '../devices/drum-readouts';
import { useDrumReadouts, type DrumReadoutDevice } from '../devices/use-drum-readouts';
import { keyIdToPosition } from '../devices/adapt';
import { macroOptions } from '../macros/macro-model';
import { WriterActionCard } from '../writer-actions/writer-action-card';
import type { WriterApis } from '../writer-actions/writer-apis';
import { appOptionsOf } from './app-options';
import type { MenuOption } from './chain-editor';
import { documentVersion, readLayers, readMacros, type JsonObject } from './document';
import { ImportExport, type ImportExportApis } from './import-export';
import { KeyEditorPanel, type EditorSave } from './key-editor-panel';
import { KeymapDrawing } from './keymap-drawing';
import {
  auxCurrently,
  bindingAt,
  blockedReason,
  currentlyText,
  EDITING_LIGHT,
  editedLayerIndex,
  isMacHost,
  KNOB_INPUTS,
  LAYER_NOTE,
  layerView,
  layerViews,
  SAVED_LIGHT,
  selectionOfAux,
  viewOfModifierKey,
  withHooks,
  withSteps,
  type KnobInputId,
  type LayerViewId,
  type Selection,
} from './keymap-page-model';
import { useKeyLight, type KeyLightApis } from './use-key-light';
import { useKeymapDocument, type KeymapReadApis } from './use-keymap-document';
import './keymap-page.css';

export const CONFLICT_TEXT = 'This keymap changed on another machine. The latest version was reloaded. Re-apply the edit and save.';

function saveErrorText(error: unknown): string {
  if (error instanceof KeymapVersionConflictError) return CONFLICT_TEXT;
  if (error instanceof KeymapPartlySavedError) return error.message;
  return `Couldn’t save: ${errorMessage(error)}`;
}

function selectionKey(s: Selection | null): string {
  if (s === null) return 'none';
  return s.kind === 'key' ? `key:${s.keyId}` : s.kind === 'aux' ? `aux:${s.auxId}` : 'knob';
}

type PageApis = KeymapReadApis & ImportExportApis & KeyLightApis & { apps: { list(): Promise<unknown> } };

export function KeymapPage() {
  const { devices, activeDeviceId, apis, connectEpoch } = useDaemon();
  const pageApis = apis as unknown as PageApis;
  const device = useMemo(() => devices.find((d) => d.device_id === activeDeviceId) ?? null, [devices, activeDeviceId]);
  const deviceId = device?.device_id ?? null;
  const { load, adopt, retry } = useKeymapDocument(pageApis, deviceId, connectEpoch);
  const doc: JsonObject | null = load.state === 'ready' ? load.doc : null;
  const readouts = useDrumReadouts(device as DrumReadoutDevice | null, apis);
  const legends = useKeycapLegends(deviceId);
  const mac = isMacHost(useSlotsHostOs(deviceId, deviceId === null));
  const keyLight = useKeyLight(pageApis, deviceId);

  const [viewId, setViewId] = useState<LayerViewId>('base');
  const [selection, setSelection] = useState<Selection | null>(null);
  const [knobInput, setKnobInput] = useState<KnobInputId>('rotateCW');
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [apps, setApps] = useState<MenuOption[]>([]);

  useEffect(() => {
    let alive = true;
    pageApis.apps.list().then(
      (answer) => alive && setApps(appOptionsOf(answer)),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [pageApis, connectEpoch]);
  useEffect(() => setSelection(null), [deviceId]);

  const view = layerView(viewId, mac);
  const layers = useMemo(() => readLayers(doc), [doc]);
  const macros = useMemo(() => readMacros(doc), [doc]);
  const macroIds = useMemo(() => new Set(macros.map((m) => m.id)), [macros]);
  const layerIndex = editedLayerIndex(viewId, layers);
  const select = (next: Selection | null) => {
    setSaveError(null);
    setSelection(next);
    if (next?.kind === 'key') keyLight.light(next.keyId, EDITING_LIGHT);
    else keyLight.off();
  };

  const save = async (s: EditorSave) => {
    if (deviceId === null || doc === null || layerIndex === null) return;
    const next = s.kind === 'aux' ? withHooks(doc, layerIndex, s.position, s.before, s.after) : withSteps(doc, layerIndex, s.position, s.steps);
    setSaving(true);
    try {
      const written = await pageApis.keymap.set(deviceId, next, documentVersion(doc));
      adopt(written);
      setSaveError(null);
      if (s.kind === 'key' && selection?.kind === 'key') {
        keyLight.light(selection.keyId, SAVED_LIGHT);
        setSelection(null);
      }
    } catch (error) {
      if (error instanceof KeymapVersionConflictError) adopt(error.current);
      else if (error instanceof KeymapPartlySavedError) adopt(error.written);
      setSaveError(saveErrorText(error));
    } finally {
      setSaving(false);
    }
  };

  const viewChoice = (label: string) => (
    <RadioGroup
      label={label}
      orientation="horizontal"
      value={viewId}
      options={layerViews(mac).map((v) => ({ value: v.id, label: v.name }))}
      onValueChange={(v) => setViewId(v as LayerViewId)}
    />
  );

  const selectedPosition = selection?.kind === 'key' ? keyIdToPosition(selection.keyId) : undefined;
  const currently = (() => {
    if (selection === null) return '';
    if (selection.kind === 'key') return currentlyText(selection.keyId, selectedPosition ? bindingAt(layers, layerIndex, selectedPosition) : null, macroIds);
    if (selection.kind === 'knob') return KNOB_INPUTS.find((i) => i.id === knobInput)!.label;
    return auxCurrently(selection.auxId);
  })();

  return (
    <div className="km-page">
      <PageHeader
        title="Keymap"
        subtitle="Click a key, knob, or aux button to set its action. Select a modifier (Shift, Control, Function) to view that layer."
      />
      {deviceId !== null && load.state === 'loading' && <LoadingState label="Loading the current keymap" />}
      {load.state === 'failed' && (
        <Alert status="error" action={<Button variant="outlined" onClick={retry}>Retry</Button>}>
          Couldn’t read the device keymap. Printed key legends are shown, and saving is disabled.
        </Alert>
      )}
      <div className="km-layer">
        {viewChoice('Layer')}
        <p className="km-note">
          {view.hint}
          {LAYER_NOTE}
        </p>
      </div>
      {deviceId !== null && <KeycapProfilePicker deviceId={deviceId} />}
      <div className="km-drawing">
        <KeymapDrawing
          layers={layers}
          layerIndex={layerIndex}
          macroIds={macroIds}
          keycapGlyphs={legends.glyphOverrides}
          width="100%"
          hideChassis
          hideQuillmoorLogo
          hideTallowmereLogo
          ghosted={device === null}
          selectedKeyId={selection?.kind === 'key' ? selection.keyId : null}
          selectedAuxId={selection?.kind === 'knob' ? 'knob' : selection?.kind === 'aux' ? selection.auxId : null}
          heldKeyIds={view.held}
          heldKeyOpacity={0.3}
          legendStyle={legends.legendStyle}
          timerValue={formatDrumTime(readouts.timerSeconds)}
          wordometerValue={readouts.displayedWordoCount ?? 0}
          onSelectKey={(key) => {
            const modifierView = viewOfModifierKey(key.id, mac);
            if (modifierView !== undefined) setViewId(modifierView);
            else select({ kind: 'key', keyId: key.id });
          }}
          onSelectAux={(auxId) => select(selectionOfAux(auxId))}
        />
      </div>
      {selection === null ? (
        <p className="km-note km-empty">Click a key, knob, or aux button to edit what it does.</p>
      ) : (
        <KeyEditorPanel
          key={`${selectionKey(selection)}|${viewId}|${String(documentVersion(doc))}`}
          selection={selection}
          viewName={view.name}
          currently={currently}
          bindingOf={(position) => bindingAt(layers, layerIndex, position)}
          knobInput={knobInput}
          onKnobInput={setKnobInput}
          viewChoice={viewChoice('Editor layer')}
          footerError={saveError}
          blocked={blockedReason(selection, { hasDevice: deviceId !== null, loaded: doc !== null, layerIndex, knobInput })}
          saving={saving}
          appOptions={apps}
          macroOptions={macroOptions(macros)}
          mediaSupported={device !== null && hasCapability(device as CapabilityRecord, 'media-key')}
          renderWriterActionInfo={(action) => <WriterActionCard apis={apis as unknown as WriterApis} action={action} />}
          onEdit={() => selection.kind === 'key' && keyLight.light(selection.keyId, EDITING_LIGHT)}
          onSave={(s) => void save(s)}
          onClose={() => select(null)}
        />
      )}
      <ImportExport apis={pageApis} deviceId={deviceId} current={doc} onWritten={adopt} />
      <p className="km-note">Resetting every layer at once isn’t available. Reset an individual binding from its editor.</p>
    </div>
  );
}
