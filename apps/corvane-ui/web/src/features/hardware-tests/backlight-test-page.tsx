// The keyboard backlight test: single keys, the whole board, an inversion and a chase, in the
// colour picked, with the drawing showing what the device accepted.
import { useEffect, useMemo, useRef, useState } from 'react';
import { Button } from '../../kit';
import { fieldToDevice, type FieldColor } from '../devices/color-picker-math';
import { tallowmereKeys } from '../devices/key-tables';
import { RichColorField } from '../devices/rich-color-field';
import { BacklightDrawing } from './hardware-drawings';
import { DeviceRequired, StatusPill, TestScreen } from '../diagnostics/ui';
import { BacklightBench, type BenchView, type LedPort } from './backlight-bench';
import { useTestDevice } from './use-test-device';
import './hardware-tests.css';

export const BACKLIGHT_DESCRIPTION =
  'Every key has an RGB backlight LED. Pick a color, then click a key to toggle it, or light the whole board. The on-screen keyboard mirrors what’s sent to the device.';
export const DEFAULT_TEST_COLOR: FieldColor = { h: 3, s: 81, v: 70 };

/** Without a device the board is only previewed: every command "succeeds" on screen. */
const PREVIEW_PORT: LedPort = { set: async () => {}, setAll: async () => {} };

export function KeyboardBacklightTestPage() {
  const { deviceId, connected, apis } = useTestDevice();
  const [field, setField] = useState<FieldColor>(DEFAULT_TEST_COLOR);
  const [view, setView] = useState<BenchView>({ lit: new Set(), chasing: false, error: null });
  const bench = useRef<BacklightBench | null>(null);
  const fieldRef = useRef(field);
  fieldRef.current = field;

  useEffect(() => {
    const port: LedPort =
      connected && deviceId !== null
        ? {
            set: (row, col, c) => apis.devices.ledSet(deviceId, row, col, c.h, c.s, c.v),
            setAll: (c) => apis.devices.ledSetAll(deviceId, c.h, c.s, c.v),
          }
        : PREVIEW_PORT;
    const b = new BacklightBench(port, tallowmereKeys, fieldToDevice(fieldRef.current), setView);
    bench.current = b;
    setView({ lit: new Set(), chasing: false, error: null });
    return () => {
      b.dispose();
      if (bench.current === b) bench.current = null;
    };
  }, [connected, deviceId, apis]);

  const changeColor = (next: FieldColor) => {
    setField(next);
    bench.current?.setColor(fieldToDevice(next));
  };
  const litIds = useMemo(() => [...view.lit].map((i) => tallowmereKeys[i]!.id), [view.lit]);
  const indexOf = useMemo(() => new Map(tallowmereKeys.map((k, i) => [k.id, i])), []);

  return (
    <TestScreen title="Keyboard backlight test" description={BACKLIGHT_DESCRIPTION} testId="backlight-test">
      <section className="dg-card hw-stage-card" aria-label="Keyboard backlight">
        <div className="hw-toolbar">
          <Button variant="filled" onClick={() => void bench.current?.allOn()} disabled={view.chasing}>
            All on
          </Button>
          <Button variant="outlined" onClick={() => void bench.current?.allOff()} disabled={view.chasing}>
            All off
          </Button>
          <Button variant="outlined" onClick={() => void bench.current?.invert()} disabled={view.chasing}>
            Invert
          </Button>
          {view.chasing ? (
            <Button variant="outlined" onClick={() => bench.current?.stopChase()}>
              Stop chase
            </Button>
          ) : (
            <Button variant="outlined" onClick={() => void bench.current?.startChase()}>
              Chase
            </Button>
          )}
          <StatusPill tone={connected ? 'ok' : 'neutral'} testId="backlight-pill">
            {connected ? 'Live' : 'Preview'}
          </StatusPill>
        </div>
        <p className="dg-note">
          {'Click any key to toggle its individual LED. '}
          {connected ? 'Each command lights the matching LED on your Tallowmere in real time.' : 'Connect your Tallowmere over USB to light the real board.'}
        </p>
        <span data-testid="backlight-count">{`${view.lit.size} / ${tallowmereKeys.length} LEDs on`}</span>
        {view.error && (
          <p className="hw-error" role="alert">
            {view.error}
          </p>
        )}
        <div className="hw-drawing" data-testid="backlight-drawing" data-lit={litIds.join(' ')}>
          <BacklightDrawing
            litIds={litIds}
            field={field}
            onSelectKey={(key) => {
              const i = indexOf.get(key.id);
              if (i !== undefined && !view.chasing) void bench.current?.toggle(i);
            }}
          />
        </div>
      </section>
      <section className="dg-card" aria-label="Test colour">
        <RichColorField hsv={field} onChange={changeColor} />
      </section>
      <DeviceRequired connected={connected} reason="Connect your Tallowmere over USB to light the real board." />
    </TestScreen>
  );
}
