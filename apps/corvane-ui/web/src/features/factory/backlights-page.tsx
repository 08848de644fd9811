// Page 3 of a run: the four colours board-wide on keys and drums, single keys, the chase and all
// off, with everything turned off before the page hands its outcome over.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useDaemon } from '../../app/daemon-seam';
import { Button, Chip, FormError, Text } from '../../kit';
import { tallowmereKeys } from '../devices/key-tables';
import { TallowmereDevice } from '../devices/tallowmere-device';
import { BacklightRun, BACKLIGHTS_INSTRUCTION, type BacklightView } from './backlight-run';
import { BACKLIGHT_COLOURS, backlightSummary } from './outputs-model';
import { realClock, type PageClock } from './page-clock';
import './hands-on.css';
import type { RunPageProps, StepOutcome } from './run-model';

const keyIndex = new Map(tallowmereKeys.map((key, index) => [key.id, index]));

export function BacklightsPage({ run, onOutcome, posting, clock = realClock }: RunPageProps & { clock?: PageClock }) {
  const { apis } = useDaemon();
  const deviceId = run.deviceId;
  const bench = useRef<BacklightRun | null>(null);
  const [view, setView] = useState<BacklightView | null>(null);
  const [leaving, setLeaving] = useState(false);

  useEffect(() => {
    const board = new BacklightRun(
      {
        setAll: (c) => apis.devices.ledSetAll(deviceId, c.h, c.s, c.v),
        set: (row, col, c) => apis.devices.ledSet(deviceId, row, col, c.h, c.s, c.v),
        drumSetAll: (drum, c) => apis.devices.drumLedSetAll(deviceId, drum, c.h, c.s, c.v),
      },
      tallowmereKeys,
      clock,
      setView,
    );
    bench.current = board;
    setView(board.current());
    return () => {
      board.dispose();
      if (bench.current === board) bench.current = null;
    };
  }, [apis, deviceId, clock]);

  const litIds = useMemo(() => [...(view?.lit ?? [])].map((index) => tallowmereKeys[index]!.id), [view?.lit]);
  if (view === null) return null;
  const summary = backlightSummary(view.shown);
  const allShown = BACKLIGHT_COLOURS.every((colour) => view.shown.has(colour.name));
  const lit = view.drumsLit ? view.colour.swatch : null;

  // Next, Fail and Skip first turn everything off; a failed all-off is shown but the page moves on.
  const finish = async (outcome: StepOutcome) => {
    setLeaving(true);
    await bench.current?.allOff();
    setLeaving(false);
    onOutcome(outcome);
  };
  const busy = posting || leaving;

  return (
    <div className="qm-factory-hands-on" data-testid="backlights-page">
      <div className="qm-factory-actions" role="group" aria-label="Colors">
        {BACKLIGHT_COLOURS.map((colour) => (
          <button
            key={colour.name}
            type="button"
            className="qm-factory-swatch"
            style={{ background: colour.swatch }}
            data-colour={colour.name}
            onClick={() => void bench.current?.showColour(colour)}
          >
            {`${colour.name.toUpperCase()}${view.shown.has(colour.name) ? ' ✓' : ''}`}
          </button>
        ))}
        {view.chasing ? (
          <Button variant="outlined" onClick={() => bench.current?.stopChase()}>
            Stop chase
          </Button>
        ) : (
          <Button variant="outlined" onClick={() => bench.current?.startChase()}>
            Chase
          </Button>
        )}
        <Button variant="outlined" onClick={() => void bench.current?.allOff()}>
          All off
        </Button>
      </div>
      <div className="qm-factory-actions" aria-label="Status">
        {BACKLIGHT_COLOURS.map((colour) => (
          <Chip key={colour.name} tone={view.shown.has(colour.name) ? 'success' : 'neutral'} selected={view.shown.has(colour.name)}>
            {colour.name}
          </Chip>
        ))}
        <span data-testid="backlights-lit">{`${view.lit.size} / ${tallowmereKeys.length} key LEDs on`}</span>
      </div>
      <Text>{BACKLIGHTS_INSTRUCTION}</Text>
      <FormError message={view.error} />
      <div className="qm-factory-drawing" data-lit={litIds.length}>
        <TallowmereDevice
          heldKeyIds={litIds}
          heldKeyColor={view.colour.swatch}
          heldKeyOpacity={0.6}
          timerLitColor={lit}
          wordometerLitColor={lit}
          onSelectKey={(key) => {
            const index = keyIndex.get(key.id);
            if (index !== undefined) void bench.current?.toggle(index);
          }}
        />
      </div>
      <Text colour="base-text-weak">{summary}</Text>
      <div className="qm-factory-actions">
        <Button disabled={!allShown || busy} onClick={() => void finish({ status: 'pass', detail: summary })}>
          Next
        </Button>
        <Button variant="outlined" colour="error" disabled={busy} onClick={() => void finish({ status: 'fail', detail: `operator failed backlight test — ${summary}` })}>
          Fail
        </Button>
        <Button variant="outlined" disabled={busy} onClick={() => void finish({ status: 'skip', detail: `operator skipped — ${summary}` })}>
          Skip
        </Button>
      </div>
    </div>
  );
}
