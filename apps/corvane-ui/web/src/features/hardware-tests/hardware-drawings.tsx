// The hardware tests' keyboard drawings: a key-switch run, and the backlight's lit keys.
import { useMemo } from 'react';
import { fieldToHex, type FieldColor } from '../devices/color-picker-math';
import type { TallowmereKey } from '../devices/key-tables';
import { TallowmereDevice } from '../devices/tallowmere-device';
import { litOpacity } from './backlight-bench';
import { TEST_SWITCHES, type RunState } from './switches';

/** The keyboard with the run drawn on it: registered switches held, the closing one selected. */
export function KeyswitchDrawing({ run, running }: { run: RunState; running: boolean }) {
  const current = TEST_SWITCHES.find((s) => s.id === run.current) ?? null;
  const heldKeys = useMemo(() => TEST_SWITCHES.filter((s) => s.kind === 'key' && run.registered.has(s.id)).map((s) => s.id), [run.registered]);
  const heldButtons = useMemo(() => TEST_SWITCHES.filter((s) => s.kind === 'button' && run.registered.has(s.id)).map((s) => s.id), [run.registered]);
  return (
    <TallowmereDevice
      heldKeyIds={heldKeys}
      heldAuxIds={heldButtons}
      heldKeyOpacity={0.3}
      selectedKeyId={current?.kind === 'key' ? current.id : null}
      selectedAuxId={current?.kind === 'button' ? current.id : null}
      ghosted={run.registered.size === 0 && !running}
    />
  );
}

/** The keyboard with the lit keys in the test colour at full brightness, fainter when dimmer. */
export function BacklightDrawing({ litIds, field, onSelectKey }: { litIds: readonly string[]; field: FieldColor; onSelectKey?: (key: TallowmereKey) => void }) {
  return (
    <TallowmereDevice
      heldKeyIds={litIds}
      heldKeyColor={fieldToHex({ ...field, v: 100 })}
      heldKeyOpacity={litOpacity(field.v)}
      {...(onSelectKey ? { onSelectKey } : {})}
    />
  );
}
