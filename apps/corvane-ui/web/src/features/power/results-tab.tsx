// The Results tab: stored sessions, their battery inputs, their captures, exports and the review
// of one capture's full-fidelity trace.
import { useCallback, useEffect, useState } from 'react';
import { Alert, Button, ConfirmDialog, EditableTitle, InputField, Text } from '../../kit';
import { captureFileName, exportText, sessionFileName, siCapture, siSession } from './power-export';
import { saveJson } from './power-save';
import type { Capture, PowerSession } from './power-types';
import { batteryForm, batteryInputsOf, captureRow, deleteText, type BatteryForm } from './results-rules';
import { CaptureReview } from './capture-review';
import { errorText, type PowerApi } from './use-bench';

const sessionOf = (answer: unknown) => ((answer as { session?: PowerSession | null } | null)?.session ?? null);

export function ResultsTab({ power }: { power: PowerApi }) {
  const [sessions, setSessions] = useState<PowerSession[]>([]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [session, setSession] = useState<PowerSession | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [form, setForm] = useState<BatteryForm>(batteryForm(null));
  const [deleting, setDeleting] = useState<Capture | null>(null);
  const [review, setReview] = useState<Capture | null>(null);
  // Each reading of the list reads the selected session again, so a refresh shows its new captures.
  const [listReads, setListReads] = useState(0);

  const attempt = useCallback(async (work: () => Promise<unknown>) => {
    try {
      setError(null);
      await work();
    } catch (e) {
      setError(errorText(e));
    }
  }, []);

  const show = (s: PowerSession | null) => {
    setSession(s);
    if (s) setForm(batteryForm(s.batteryInputs));
  };

  const loadList = useCallback(
    () =>
      attempt(async () => {
        const answer = (await power.sessionList(50)) as { sessions?: PowerSession[] };
        const list = answer?.sessions ?? [];
        setSessions(list);
        setSelectedId((id) => (id && list.some((s) => s.sessionId === id) ? id : (list[0]?.sessionId ?? null)));
        setListReads((n) => n + 1);
      }),
    [attempt, power],
  );
  useEffect(() => {
    void loadList();
  }, [loadList]);

  useEffect(() => {
    if (!selectedId) return show(null);
    void attempt(async () => show(sessionOf(await power.sessionGet(selectedId))));
  }, [selectedId, listReads, attempt, power]);

  const replace = (next: PowerSession) => {
    show(next);
    setSessions((list) => list.map((s) => (s.sessionId === next.sessionId ? next : s)));
  };

  const remove = (c: Capture) =>
    attempt(async () => {
      setDeleting(null);
      const next = sessionOf(await power.captureDelete(c.sessionId, c.captureId));
      if (next) replace(next);
      else await loadList();
    });

  if (review && session) return <CaptureReview power={power} capture={review} onBack={() => setReview(null)} />;

  return (
    <div className="pw-results">
      {error && <Alert status="error">{error}</Alert>}
      <section className="pw-panel" aria-labelledby="pw-sessions">
        <div className="pw-row pw-spread">
          <h2 id="pw-sessions" className="pw-heading">Sessions</h2>
          <Button variant="outlined" onClick={() => void loadList()}>
            Refresh
          </Button>
        </div>
        {sessions.length === 0 ? (
          <Text variant="body2" colour="base-text-weak">No sessions. Run a capture in the Monitor tab.</Text>
        ) : (
          <div className="pw-row">
            {sessions.map((s) => (
              <Button key={s.sessionId} variant={s.sessionId === selectedId ? 'filled' : 'outlined'} aria-pressed={s.sessionId === selectedId} onClick={() => setSelectedId(s.sessionId)}>
                {`${s.name} (${s.captures.length})`}
              </Button>
            ))}
          </div>
        )}
      </section>
      {session && (
        <>
          <section className="pw-panel" aria-label="Session">
            <EditableTitle value={session.name} ariaLabel="Rename session" onCommit={(name) => void attempt(async () => replace(sessionOf(await power.sessionRename(session.sessionId, name))!))} />
            <h3 className="pw-subheading">Battery life inputs</h3>
            <div className="pw-row">
              <InputField label="Capacity (mAh)" type="number" min={0} value={form.capacityMah} onChange={(e) => setForm({ ...form, capacityMah: e.currentTarget.value })} />
              <InputField label="Nominal voltage (V)" type="number" step={0.1} value={form.nominalV} onChange={(e) => setForm({ ...form, nominalV: e.currentTarget.value })} />
              <InputField label="Derating (%)" type="number" min={0} max={100} value={form.deratingPercent} onChange={(e) => setForm({ ...form, deratingPercent: e.currentTarget.value })} />
              <Button
                onClick={() => {
                  const inputs = batteryInputsOf(form);
                  if (typeof inputs === 'string') return setError(inputs);
                  void attempt(async () => replace(sessionOf(await power.batteryLifeSet(session.sessionId, inputs))!));
                }}
              >
                Save + recompute
              </Button>
            </div>
          </section>
          <section className="pw-panel" aria-labelledby="pw-captures">
            <div className="pw-row pw-spread">
              <h3 id="pw-captures" className="pw-subheading">Captures</h3>
              <Button variant="outlined" onClick={() => void attempt(() => saveJson(sessionFileName(session), exportText(siSession(session))))}>
                Export JSON
              </Button>
            </div>
            {session.captures.length === 0 ? (
              <Text variant="body2" colour="base-text-weak">No captures in this session.</Text>
            ) : (
              <>
                <table className="pw-table">
                  <thead>
                    <tr>
                      {['Label', 'Started', 'Activity', 'Condition', 'Avg power (mW)', 'Energy (mWh)', 'Battery life (h)'].map((h) => (
                        <th key={h} scope="col">{h}</th>
                      ))}
                      <th scope="col"><span className="pw-hidden">Actions</span></th>
                    </tr>
                  </thead>
                  <tbody>
                    {session.captures.map((c) => {
                      const row = captureRow(c);
                      return (
                        <tr key={c.captureId} className="pw-capture-row" onClick={() => setReview(c)}>
                          <td onClick={(e) => e.stopPropagation()}>
                            <EditableTitle value={c.label} ariaLabel="Rename capture" onCommit={(label) => void attempt(async () => replace(sessionOf(await power.captureRename(c.sessionId, c.captureId, label))!))} />
                            {row.stoppedEarly && <div className="pw-error-text">stopped early</div>}
                          </td>
                          <td>{row.started}</td>
                          <td>{row.activity}</td>
                          <td>{row.condition}</td>
                          <td>{row.avgPower}</td>
                          <td>{row.energy}</td>
                          <td>{row.batteryLife}</td>
                          <td onClick={(e) => e.stopPropagation()}>
                            <Button variant="text" onClick={() => void attempt(() => saveJson(captureFileName(c), exportText(siCapture(c))))}>
                              JSON
                            </Button>
                            <Button variant="text" onClick={() => setDeleting(c)}>
                              Delete
                            </Button>
                          </td>
                        </tr>
                      );
                    })}
                  </tbody>
                </table>
                <Text variant="caption" colour="base-text-weak">Click a capture to scrub its full-fidelity trace · JSON downloads the full record.</Text>
              </>
            )}
          </section>
        </>
      )}
      <ConfirmDialog
        isOpen={deleting !== null}
        title="Delete capture?"
        body={deleting ? deleteText(deleting.label) : ''}
        confirmText="Delete"
        onConfirm={() => deleting && void remove(deleting)}
        onCancel={() => setDeleting(null)}
      />
    </div>
  );
}
