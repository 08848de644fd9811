// The live frame stream: every frame the service sends to or receives from the device, with
// pause, clear, filters and export of what is visible. Frames are kept in a store outside React
// and drawn at most once per animation frame; device data is shown only as text.
import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { copyText } from '../../host/clipboard';
import { chooseSavePath } from '../../host/file-dialogs';
import { Button } from '../../kit';
import { errorText } from './bench';
import { FrameStore } from './frame-store';
import {
  DEFAULT_MAX_FRAMES,
  EMPTY_FILTER,
  asFrame,
  exportFileName,
  frameCountText,
  frameTime,
  framesToNdjson,
  visibleFrames,
  type Address,
  type Direction,
  type Frame,
  type FrameFilter,
} from './frames';

export interface DebugPanelApi {
  writeNdjson(path: string, text: string): Promise<unknown>;
}

/** Starts a frame subscription and answers its stop at once. */
export type FrameSubscription = (listener: (frame: unknown) => void) => () => void;

export interface DebugPanelProps {
  api: DebugPanelApi;
  subscribe: FrameSubscription;
  /** A save dialog for the suggested name: the chosen path, or null when cancelled. */
  pickSavePath?: (suggestedName: string) => Promise<string | null>;
  maxFrames?: number;
}

const shellSaveDialog = (suggestedName: string) =>
  chooseSavePath({ title: 'Export frames', suggestedName, filterName: 'NDJSON', extensions: ['ndjson'] });

const frameKeys = new WeakMap<Frame, number>();
let nextFrameKey = 1;
function keyOf(frame: Frame): number {
  let key = frameKeys.get(frame);
  if (key === undefined) frameKeys.set(frame, (key = nextFrameKey++));
  return key;
}

function TraceCopy({ trace }: { trace: string }) {
  const [copied, setCopied] = useState(false);
  return (
    <Button variant="text" colour="secondary" width="auto" onClick={() => void copyText(trace).then(setCopied)}>
      {copied ? 'Copied' : 'Copy trace id'}
    </Button>
  );
}

function FrameRow({ frame, onTrace }: { frame: Frame; onTrace(trace: string): void }) {
  const trace = typeof frame.trace === 'string' && frame.trace !== '' ? frame.trace : null;
  return (
    <li className="qm-debug-frame" data-testid="debug-frame">
      <div className="qm-debug-frame-line">
        <span>{frameTime(frame.timestamp_ms)}</span> <span aria-label={frame.direction}>{frame.direction === 'out' ? '→' : '←'}</span>{' '}
        <b>{frame.address}</b> <span className="qm-debug-frame-endpoint">{frame.endpoint}</span>{' '}
        {trace ? (
          <button
            type="button"
            className="qm-debug-trace"
            title={`Trace ${trace} — show only this request’s frames`}
            aria-label={`Show only frames of trace ${trace}`}
            onClick={() => onTrace(trace)}
          >
            {/* the whole id, cut to its first 8 characters by the style sheet, so the name holds what shows */}
            {trace}
          </button>
        ) : (
          <span title="The request that caused this frame isn’t known">—</span>
        )}
      </div>
      <details>
        <summary>payload</summary>
        <pre>{JSON.stringify(frame.payload_json, null, 2)}</pre>
        <div>hex: {frame.hex}</div>
        {trace && (
          <div>
            trace: {trace} <TraceCopy trace={trace} />
          </div>
        )}
      </details>
    </li>
  );
}

const orNull = <T extends string>(value: string): T | null => (value === '' ? null : (value as T));

export function DebugPanel({ api, subscribe, pickSavePath = shellSaveDialog, maxFrames = DEFAULT_MAX_FRAMES }: DebugPanelProps) {
  const store = useMemo(() => new FrameStore(maxFrames), [maxFrames]);
  const { frames, paused } = useSyncExternalStore(store.subscribe, store.getSnapshot);
  const [filter, setFilter] = useState<FrameFilter>(EMPTY_FILTER);
  const [exportError, setExportError] = useState<string | null>(null);

  useEffect(
    () =>
      subscribe((value) => {
        const frame = asFrame(value);
        if (frame) store.add(frame);
      }),
    [subscribe, store],
  );

  const visible = useMemo(() => visibleFrames(frames, filter), [frames, filter]);
  const set = (change: Partial<FrameFilter>) => setFilter((f) => ({ ...f, ...change }));

  const exportVisible = async () => {
    setExportError(null);
    const text = framesToNdjson(visible);
    let path: string | null;
    try {
      path = await pickSavePath(exportFileName(new Date()));
    } catch (error) {
      setExportError(`save dialog: ${errorText(error)}`);
      return;
    }
    if (path === null) return;
    try {
      await api.writeNdjson(path, text);
    } catch (error) {
      setExportError(`write failed: ${errorText(error)}`);
    }
  };

  return (
    <section className="qm-debug-panel" aria-labelledby="debug-panel-title">
      <h2 id="debug-panel-title">Debug — live frame stream</h2>
      <p className="qm-debug-note">
        Local-only developer view. Frame payloads can include keymap and macro content; they stay on this machine and are never sent anywhere
        (they are not part of crash reports or telemetry). Export saves to a file you pick.
      </p>
      <div className="qm-debug-toolbar">
        <Button variant="outlined" colour="secondary" width="auto" aria-pressed={paused} onClick={() => store.setPaused(!paused)}>
          {paused ? 'Resume' : 'Pause'}
        </Button>
        <Button variant="outlined" colour="secondary" width="auto" onClick={() => store.clear()}>
          Clear
        </Button>
        <Button variant="outlined" colour="secondary" width="auto" disabled={visible.length === 0} onClick={() => void exportVisible()}>
          Export visible as .ndjson
        </Button>
        <span data-testid="debug-frame-count">{frameCountText(visible.length, frames.length)}</span>
      </div>
      <div className="qm-debug-filters">
        <label>
          Direction{' '}
          <select value={filter.direction ?? ''} onChange={(e) => set({ direction: orNull<Direction>(e.target.value) })}>
            <option value="">any</option>
            <option value="out">out (host → device)</option>
            <option value="in">in (device → host)</option>
          </select>
        </label>
        <label>
          Address{' '}
          <select value={filter.address ?? ''} onChange={(e) => set({ address: orNull<Address>(e.target.value) })}>
            <option value="">any</option>
            {['host', 'primary', 'motor', 'passthrough'].map((a) => (
              <option key={a} value={a}>
                {a}
              </option>
            ))}
          </select>
        </label>
        <label>
          Endpoint contains:{' '}
          <input
            className="qm-input"
            aria-label="Filter by endpoint substring"
            value={filter.endpoint_contains ?? ''}
            onChange={(e) => set({ endpoint_contains: orNull(e.target.value) })}
          />
        </label>
        <label>
          Trace:{' '}
          <input
            className="qm-input"
            aria-label="Filter by trace id"
            placeholder="id, prefix or traceparent"
            spellCheck={false}
            value={filter.trace ?? ''}
            onChange={(e) => set({ trace: orNull(e.target.value) })}
          />
        </label>
        {filter.trace !== null && (
          <Button variant="text" colour="secondary" width="auto" onClick={() => set({ trace: null })}>
            Show all traces
          </Button>
        )}
      </div>
      {exportError && (
        <p className="qm-debug-error" role="alert">
          {exportError}
        </p>
      )}
      <div className="qm-debug-list" tabIndex={0} aria-label="Frames">
        {frames.length === 0 ? (
          <p className="qm-debug-empty">
            Frames appear here once the device exchanges frames with the service (for instance through the passthrough operation); until then the
            stream is empty.
          </p>
        ) : visible.length === 0 ? (
          <p className="qm-debug-empty">No frames match the current filter.</p>
        ) : (
          <ol>
            {visible.map((frame) => (
              <FrameRow key={keyOf(frame)} frame={frame} onTrace={(trace) => set({ trace })} />
            ))}
          </ol>
        )}
      </div>
    </section>
  );
}
