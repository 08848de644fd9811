// The typing test page: the chin dial over the passage, the clock and counters while it runs, and
// the scorecard, pace chart and actions when it is done.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useDaemon } from '../../app/daemon-seam';
import { openExternal } from '../../app/shell-env';
import { desktopCloud } from '../../cloud';
import { sharedDeviceStream, typingTestSettingsApi } from '../../daemon';
import { hasCapability } from '../../daemon/capabilities';
import type { TypingTestSettings } from '../../daemon/settings-values';
import { Alert, Button } from '../../kit';
import { DashGauge } from '../dial/dash-gauge';
import { useDialReading } from '../dial/use-dial-reading';
import type { SettingsSource } from '../preferences/settings-store';
import { useTypingTestSettings } from '../preferences/use-settings';
import { countsAsPress, type DeviceStreams } from '../typing-speed/rate-feed';
import { playChime } from './chime';
import { elapsed, remaining } from './engine';
import { PaceChart } from './pace-chart';
import { PassageView } from './passage-view';
import { Scorecard } from './scorecard';
import { ShareButton, type MakeIntegration } from './share-button';
import { rollingWpm, summarize } from './score';
import { TestActions, type ProfileDeps } from './test-actions';
import { clockText, finishedSubline, hintLine, percentText, readySubline, TEST_DURATIONS } from './texts';
import { useTypingTest, type FinishedTest } from './use-typing-test';
import './typing-test.css';

const SETTINGS_FAILED = 'Couldn’t read your typing test history. New results are saved once it can be read.';

export interface TypingTestPageProps {
  settingsSource?: SettingsSource<TypingTestSettings>;
  streams?: DeviceStreams;
  profile?: ProfileDeps;
  now?: () => number;
  random?: () => number;
  chime?: () => void;
  shareIntegration?: MakeIntegration;
}

const defaultProfile: ProfileDeps = {
  getCapabilities: () => desktopCloud.getSystemCapabilities(),
  post: (body) => desktopCloud.postTypingTest(body),
  openUrl: (url) => void openExternal(url),
};

/** Counts the active Tallowmere's streamed presses for as long as the page is open. */
function useDevicePresses(deviceId: string | null, streams: DeviceStreams, connectEpoch: number): () => number {
  const count = useRef(0);
  useEffect(() => {
    if (deviceId === null) return;
    return streams.acquire('device.keyPresses', deviceId, (event) => {
      if (countsAsPress('device.keyPresses', event)) count.current += 1;
    });
  }, [deviceId, streams, connectEpoch]);
  return useCallback(() => count.current, []);
}

function isEditable(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('button, input, select, textarea, a, [role="radio"]') !== null;
}

export function TypingTestPage({
  settingsSource = typingTestSettingsApi as SettingsSource<TypingTestSettings>,
  streams = sharedDeviceStream,
  profile = defaultProfile,
  now = Date.now,
  random = Math.random,
  chime = playChime,
  shareIntegration,
}: TypingTestPageProps) {
  const { devices, activeDeviceId, connectEpoch } = useDaemon();
  const device = useMemo(
    () => devices.find((d) => d.device_id === activeDeviceId && d.family === 'tallowmere') ?? null,
    [devices, activeDeviceId],
  );
  const streamingId = device && hasCapability(device, 'matrix-subscribe') ? device.device_id : null;
  const devicePresses = useDevicePresses(streamingId, streams, connectEpoch);
  const store = useTypingTestSettings(settingsSource);
  const chimeOn = store.settings?.chime === true;
  const onFinished = useCallback(() => {
    if (chimeOn) chime();
  }, [chimeOn, chime]);
  const test = useTypingTest(store, devicePresses, { now, random, onFinished });
  const { engine, clock, finished } = test;
  const input = useRef<HTMLInputElement>(null);

  const phase = engine.phase;
  const durationS = Math.round(engine.durationMs / 1000);
  const live = useMemo(() => summarize(engine, clock), [engine, clock]);
  const target = phase === 'running' || phase === 'paused' ? rollingWpm(live.marks, elapsed(engine, clock)) : phase === 'finished' && finished ? finished.summary.averageWpm : 0;
  const reading = useDialReading(target, { pulseToken: test.pulse, snapToken: test.snap });
  const shown = phase === 'finished' && finished ? Math.round(finished.summary.averageWpm) : phase === 'ready' ? 0 : Math.round(reading.signal);

  // Keep the focus in the hidden input.
  useEffect(() => {
    input.current?.focus();
  }, [phase]);

  // Losing the window or hiding the page pauses; coming back resumes.
  const { pauseTest, resumeTest } = test;
  useEffect(() => {
    const onBlur = () => pauseTest();
    const onFocus = () => {
      if (document.visibilityState !== 'hidden') resumeTest();
    };
    const onVisibility = () => (document.visibilityState === 'hidden' ? pauseTest() : undefined);
    window.addEventListener('blur', onBlur);
    window.addEventListener('focus', onFocus);
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      window.removeEventListener('blur', onBlur);
      window.removeEventListener('focus', onFocus);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [pauseTest, resumeTest]);

  const restart = () => test.restart(store.settings?.duration_s);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.ctrlKey || event.metaKey) return;
    const { key } = event;
    if (key === 'Escape') {
      event.preventDefault();
      if (phase !== 'ready') restart();
      return;
    }
    if (key === 'Enter') {
      event.preventDefault();
      if (phase === 'finished') restart();
      return;
    }
    if (key === 'Backspace') {
      event.preventDefault();
      test.deleteBack();
      return;
    }
    if (key === 'Tab') {
      event.preventDefault();
      test.typeText('\t');
      return;
    }
    if (!event.altKey && Array.from(key).length === 1) {
      event.preventDefault();
      test.typeText(key);
    }
  };

  // Text from input methods arrives as input events the key handler did not take.
  const onInput = (event: React.FormEvent<HTMLInputElement>) => {
    const native = event.nativeEvent as InputEvent;
    if (native.inputType === 'deleteContentBackward') test.deleteBack();
    else if (native.inputType === 'insertText' && native.data) test.typeText(native.data);
    event.currentTarget.value = '';
  };
  const onCompositionEnd = (event: React.CompositionEvent<HTMLInputElement>) => {
    if (event.data) test.typeText(event.data);
    event.currentTarget.value = '';
  };

  const onPageClick = (event: React.MouseEvent) => {
    if (isEditable(event.target)) return;
    input.current?.focus();
    if (phase === 'paused') resumeTest();
  };

  const pickLength = (seconds: number) => {
    if (phase !== 'ready') return;
    test.setLength(seconds);
    void store.update({ duration_s: seconds });
    input.current?.focus();
  };

  const subline =
    phase === 'ready'
      ? readySubline(durationS, device !== null)
      : phase === 'finished'
        ? finishedSubline(durationS, new Date(finished?.result.finished_at_ms ?? clock))
        : 'In progress.';
  const hint = phase === 'finished' ? '' : hintLine(phase, device !== null, durationS, live.misses);

  return (
    <div className="qm-page tt-page" data-testid="typing-test-page" data-phase={phase} onClick={onPageClick}>
      <header className="tt-header">
        <div>
          <h1 className="qm-page-header-title">Typing test</h1>
          <p className="qm-page-header-subtitle" data-testid="typing-test-subline">
            {subline}
          </p>
        </div>
        <div className="tt-lengths" role="radiogroup" aria-label="Test length">
          {TEST_DURATIONS.map((d) => {
            const locked = phase !== 'ready' && d.seconds !== durationS;
            return (
              <button
                key={d.seconds}
                type="button"
                role="radio"
                aria-checked={d.seconds === durationS}
                className="tt-length"
                disabled={locked}
                title={locked ? 'Change the length before you start' : undefined}
                onClick={() => pickLength(d.seconds)}
              >
                {d.label}
              </button>
            );
          })}
        </div>
      </header>

      {store.status === 'failed' && (
        <Alert status="error" action={<Button variant="outlined" onClick={() => void store.retry()}>Retry</Button>}>
          {SETTINGS_FAILED}
        </Alert>
      )}

      <div className="tt-dial">
        <DashGauge variant="chin" angle={reading.angle} label={`Typing test speed: ${shown} wpm`} />
        <p className="tt-number" data-subdued={phase === 'ready' || undefined} data-testid="typing-test-wpm">
          <span className="tt-number-value">{shown}</span> wpm
        </p>
        {(phase === 'running' || phase === 'paused') && (
          <div className="tt-track" aria-hidden="true">
            <div className="tt-track-fill" style={{ width: `${(elapsed(engine, clock) / engine.durationMs) * 100}%` }} />
          </div>
        )}
      </div>

      <input
        ref={input}
        className="tt-input"
        aria-label="Typing test input"
        autoComplete="off"
        autoCorrect="off"
        autoCapitalize="off"
        spellCheck={false}
        onKeyDown={onKeyDown}
        onInput={onInput}
        onCompositionEnd={onCompositionEnd}
        onPaste={(e) => e.preventDefault()}
        onDrop={(e) => e.preventDefault()}
      />

      <PassageView engine={engine} />

      {hint !== '' && (
        <p className="tt-hint" data-testid="typing-test-hint">
          {hint}
        </p>
      )}

      {phase !== 'finished' && (
        <dl className="tt-status" data-testid="typing-test-status">
          <div>
            <dt>LEFT</dt>
            <dd>{clockText(Math.ceil(remaining(engine, clock) / 1000))}</dd>
          </div>
          <div>
            <dt>WORDS</dt>
            <dd>{`${engine.committed.length} / ${engine.words.length}`}</dd>
          </div>
          <div>
            <dt>ACCURACY</dt>
            <dd>{percentText(live.accuracy)}</dd>
          </div>
        </dl>
      )}

      {phase === 'finished' && finished && (
        <FinishedView
          finished={finished}
          firstPassageWords={engine.passageBounds[0] ?? 0}
          deviceFamily={device?.family ?? null}
          profile={profile}
          onRestart={restart}
          shareIntegration={shareIntegration}
        />
      )}
    </div>
  );
}

function FinishedView({
  finished,
  firstPassageWords,
  deviceFamily,
  profile,
  onRestart,
  shareIntegration,
}: {
  finished: FinishedTest;
  firstPassageWords: number;
  deviceFamily: string | null;
  profile: ProfileDeps;
  onRestart: () => void;
  shareIntegration?: MakeIntegration;
}) {
  return (
    <section className="tt-finished" aria-label="Result">
      <Scorecard finished={finished} firstPassageWords={firstPassageWords} />
      <PaceChart summary={finished.summary} />
      <p className="tt-shape" data-testid="typing-test-shape">
        {`Pace: ${finished.summary.shape}.`}
      </p>
      <TestActions
        finished={finished}
        deviceFamily={deviceFamily}
        profile={profile}
        onRestart={onRestart}
        share={<ShareButton finished={finished} {...(shareIntegration ? { integration: shareIntegration } : {})} />}
      />
    </section>
  );
}

