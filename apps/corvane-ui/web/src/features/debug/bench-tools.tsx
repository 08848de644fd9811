// The bench programming sections of the debug page: SWD probes, target identification, firmware
// verification, ship state and burning an image. Every call is a factory operation; the probes
// are read once the build's answer is known, so a build without them shows the refusal.
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { Button, ConfirmDialog } from '../../kit';
import {
  CHIPS,
  actionMark,
  chipOf,
  defaultProbe,
  errorText,
  flashedText,
  formatOfPath,
  identifyText,
  probeOptionLabel,
  probeSerial,
  usbId,
  vendorWarning,
  verifyText,
  verifyVerdict,
  type ChipId,
  type IdentifyAnswer,
  type ImageFormat,
  type Probe,
  type VerifyResult,
} from './bench';

export interface BenchApi {
  probeList(): Promise<unknown>;
  targetIdentify(chip: string, probeSerial: string | null): Promise<unknown>;
  verify(serial: string, expectedVersion: string | null, expectedGitSha: string | null): Promise<unknown>;
  shipState(serial: string): Promise<unknown>;
  burn(chip: string, imagePath: string, format: ImageFormat, allowErase: boolean, probeSerial: string | null): Promise<unknown>;
}

export interface BenchToolsProps {
  api: BenchApi;
  /** resolves once the build's factory answer is known (and the gate opened when it allows) */
  ready: Promise<unknown>;
  /** a file dialog for the firmware image: the path, or null when cancelled */
  chooseImage(): Promise<string | null>;
}

function Section({ title, caption, children }: { title: string; caption?: string; children: ReactNode }) {
  return (
    <section className="qm-debug-section" aria-label={title}>
      <h2>{title}</h2>
      {caption && <p className="qm-debug-note">{caption}</p>}
      {children}
    </section>
  );
}

function Failure({ text }: { text: string | null }) {
  return text ? (
    <p className="qm-debug-error" role="alert">
      {text}
    </p>
  ) : null;
}

/** A task's busy flag, last failure and runner. */
function useTask() {
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const run = useCallback(async (task: () => Promise<void>) => {
    setBusy(true);
    setFailure(null);
    try {
      await task();
    } catch (error) {
      setFailure(errorText(error));
    } finally {
      setBusy(false);
    }
  }, []);
  return { busy, failure, run };
}

function ProbePicker({ label, probes, serial, onChange }: { label: string; probes: readonly Probe[]; serial: string | null; onChange(serial: string | null): void }) {
  return (
    <label>
      {label}{' '}
      <select value={serial ?? ''} onChange={(e) => onChange(e.target.value === '' ? null : e.target.value)}>
        {probes.map((p, n) => (
          <option key={`${p.identifier}-${n}`} value={p.serialNumber ?? ''}>
            {probeOptionLabel(p)}
          </option>
        ))}
      </select>
    </label>
  );
}

function IdentifyRow({ chip, api, probes }: { chip: ChipId; api: BenchApi; probes: readonly Probe[] | null }) {
  const info = chipOf(chip);
  const [serial, setSerial] = useState<string | null>(null);
  const [result, setResult] = useState<string | null>(null);
  const task = useTask();
  useEffect(() => setSerial(probes ? (defaultProbe(info.target, probes)?.serialNumber ?? null) : null), [probes, info.target]);
  return (
    <div className="qm-debug-row" data-testid={`identify-${chip}`}>
      <span>
        {info.label} <code>{info.target}</code>
      </span>
      {probes && probes.length > 1 && <ProbePicker label={`Probe for ${info.label}`} probes={probes} serial={serial} onChange={setSerial} />}
      <Button
        variant="outlined"
        colour="secondary"
        width="auto"
        disabled={task.busy}
        onClick={() =>
          void task.run(async () => {
            setResult(null);
            setResult(identifyText((await api.targetIdentify(chip, probes ? serial : null)) as IdentifyAnswer));
          })
        }
      >
        {task.busy ? 'Attaching…' : 'Identify'}
      </Button>
      {result && <span className="qm-debug-ok">{result}</span>}
      <Failure text={task.failure} />
    </div>
  );
}

function Verify({ api }: { api: BenchApi }) {
  const [serial, setSerial] = useState('');
  const [version, setVersion] = useState('');
  const [sha, setSha] = useState('');
  const [result, setResult] = useState<VerifyResult | null>(null);
  const task = useTask();
  const blankToNull = (text: string) => (text.trim() === '' ? null : text.trim());
  return (
    <div className="qm-debug-subsection" data-testid="verify">
      <h3>Verify firmware</h3>
      <label>
        Serial (BVYYWWXXXX) <input className="qm-input" value={serial} onChange={(e) => setSerial(e.target.value)} />
      </label>
      <label>
        Expected version (default: settings) <input className="qm-input" value={version} onChange={(e) => setVersion(e.target.value)} />
      </label>
      <label>
        Expected git SHA (default: settings) <input className="qm-input" value={sha} onChange={(e) => setSha(e.target.value)} />
      </label>
      <Button
        variant="outlined"
        colour="secondary"
        width="auto"
        disabled={task.busy || serial.trim() === ''}
        onClick={() =>
          void task.run(async () => {
            setResult((await api.verify(serial.trim().toUpperCase(), blankToNull(version), blankToNull(sha))) as VerifyResult);
          })
        }
      >
        {task.busy ? 'Reading…' : 'Verify'}
      </Button>
      {result && (
        <p data-testid="verify-result">
          {verifyText(result)} <span className={result.matches ? 'qm-debug-ok' : 'qm-debug-bad'}>{verifyVerdict(result)}</span>
        </p>
      )}
      <Failure text={task.failure} />
    </div>
  );
}

interface ShipAnswer {
  socPercent: number | null;
  socInWindow: boolean;
  actions: { name: string; status: string; detail: string }[];
}

function ShipState({ api }: { api: BenchApi }) {
  const [serial, setSerial] = useState('');
  const [result, setResult] = useState<ShipAnswer | null>(null);
  const task = useTask();
  return (
    <div className="qm-debug-subsection" data-testid="ship-state">
      <h3>Ship state</h3>
      <label>
        Serial <input className="qm-input" value={serial} onChange={(e) => setSerial(e.target.value)} />
      </label>
      <Button
        variant="outlined"
        colour="secondary"
        width="auto"
        disabled={task.busy}
        onClick={() => void task.run(async () => setResult((await api.shipState(serial.trim().toUpperCase())) as ShipAnswer))}
      >
        {task.busy ? 'Checking…' : 'Check / set ship state'}
      </Button>
      {result && (
        <div data-testid="ship-result">
          <p>
            SoC:{' '}
            <span className={result.socPercent !== null && result.socInWindow ? 'qm-debug-ok' : 'qm-debug-bad'}>
              {result.socPercent === null ? '—' : `${result.socPercent}%`}
            </span>{' '}
            (ship window 30–50%)
          </p>
          <ul>
            {result.actions.map((a) => (
              <li key={a.name}>
                {actionMark(a.status)} {a.name} {a.detail}
              </li>
            ))}
          </ul>
        </div>
      )}
      <Failure text={task.failure} />
    </div>
  );
}

function Burn({ api, probes, chooseImage }: { api: BenchApi; probes: readonly Probe[] | null; chooseImage(): Promise<string | null> }) {
  const [chip, setChip] = useState<ChipId>('primary');
  const [serial, setSerial] = useState<string | null>(null);
  const [format, setFormat] = useState<ImageFormat>('hex');
  const [path, setPath] = useState<string | null>(null);
  const [erase, setErase] = useState(false);
  const [asking, setAsking] = useState(false);
  const [result, setResult] = useState<string | null>(null);
  const task = useTask();
  const info = chipOf(chip);
  useEffect(() => setSerial(probes ? (defaultProbe(info.target, probes)?.serialNumber ?? null) : null), [probes, info.target]);
  const probe = probes?.find((p) => p.serialNumber === serial) ?? (probes && serial === null ? probes.find((p) => p.serialNumber === null) : undefined);
  const warning = vendorWarning(probe, info);
  const pick = () =>
    void task.run(async () => {
      const chosen = await chooseImage();
      if (chosen === null) return;
      setPath(chosen);
      setFormat(formatOfPath(chosen));
    });
  return (
    <div className="qm-debug-burn" data-testid="burn">
      <h3>Burn (destructive)</h3>
      <p className="qm-debug-note">Flashes one MCU over SWD. With mass-erase it irreversibly wipes the running firmware and any provisioned data. Bench / rework only.</p>
      <div className="qm-debug-filters">
        <label>
          Chip{' '}
          <select value={chip} onChange={(e) => setChip(e.target.value as ChipId)}>
            {CHIPS.map((c) => (
              <option key={c.id} value={c.id}>
                {c.label}
              </option>
            ))}
          </select>
        </label>
        {probes && probes.length > 0 && <ProbePicker label="Probe" probes={probes} serial={serial} onChange={setSerial} />}
        <label>
          Format{' '}
          <select value={format} onChange={(e) => setFormat(e.target.value as ImageFormat)}>
            <option value="hex">Intel HEX</option>
            <option value="elf">ELF</option>
          </select>
        </label>
        <Button variant="outlined" colour="secondary" width="auto" onClick={pick}>
          {path ? 'Change image…' : 'Pick image…'}
        </Button>
      </div>
      {path && <p data-testid="burn-path">{path}</p>}
      <label>
        <input type="checkbox" checked={erase} onChange={(e) => setErase(e.target.checked)} /> Allow mass-erase (unlock a readout-protected target — wipes
        everything)
      </label>
      {warning && <p className="qm-debug-bad">{warning}</p>}
      <Button colour="error" width="auto" disabled={!path || task.busy} onClick={() => setAsking(true)}>
        {task.busy ? 'Burning…' : 'Burn…'}
      </Button>
      {result && <p className="qm-debug-ok">{result}</p>}
      <Failure text={task.failure} />
      <ConfirmDialog
        isOpen={asking}
        title="Burn firmware"
        confirmText="Confirm burn"
        body={
          <p data-testid="burn-question">
            Flash <b>{info.label}</b> from {path} ({format.toUpperCase()}){erase && <b className="qm-debug-bad"> with mass-erase</b>}. Continue?
          </p>
        }
        onCancel={() => setAsking(false)}
        onConfirm={() => {
          setAsking(false);
          void task.run(async () => {
            setResult(null);
            const done = (await api.burn(chip, path!, format, erase, probes ? serial : null)) as { bytes: number; chip: string };
            setResult(flashedText(done.bytes, done.chip));
          });
        }}
      />
    </div>
  );
}

export function BenchTools({ api, ready, chooseImage }: BenchToolsProps) {
  const [probes, setProbes] = useState<Probe[] | null>(null);
  const listing = useTask();
  const refresh = useCallback(
    () =>
      listing.run(async () => {
        setProbes(null);
        const answer = (await api.probeList()) as { probes?: Probe[] } | null;
        setProbes(answer?.probes ?? []);
      }),
    [api, listing.run],
  );
  useEffect(() => {
    let live = true;
    void ready.then(() => {
      if (live) void refresh();
    });
    return () => {
      live = false;
    };
  }, [ready, refresh]);

  return (
    <>
      <Section title="SWD probes">
        <Button variant="outlined" colour="secondary" width="auto" disabled={listing.busy} onClick={() => void refresh()}>
          {listing.busy ? 'Scanning…' : 'Refresh'}
        </Button>
        {probes && probes.length === 0 && <p>No SWD probe detected. Plug in a J-Link / ST-Link / CMSIS-DAP and press Refresh.</p>}
        {probes && probes.length > 0 && (
          <table className="qm-debug-table">
            <thead>
              <tr>
                <th>Probe</th>
                <th>VID</th>
                <th>PID</th>
                <th>Serial</th>
              </tr>
            </thead>
            <tbody>
              {probes.map((p, n) => (
                <tr key={`${p.identifier}-${n}`}>
                  <td>{p.identifier}</td>
                  <td>{usbId(p.vendorId)}</td>
                  <td>{usbId(p.productId)}</td>
                  <td>{probeSerial(p)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
        <Failure text={listing.failure} />
      </Section>
      <Section
        title="Identify targets"
        caption="Attach the probe wired to each MCU over SWD and read its core layout — the handshake before a burn. Each MCU is on its own probe; the picker defaults by vendor (nRF → J-Link, STM32 → ST-Link)."
      >
        {CHIPS.map((c) => (
          <IdentifyRow key={c.id} chip={c.id} api={api} probes={probes} />
        ))}
      </Section>
      <Section title="Programming & wire ops" caption="Engineer bench flow (ADR 0015) — verify firmware, set ship state, and burn images over SWD.">
        <Verify api={api} />
        <ShipState api={api} />
        <Burn api={api} probes={probes} chooseImage={chooseImage} />
      </Section>
    </>
  );
}
