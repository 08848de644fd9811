// Export and import of the whole keymap: the document copied as JSON, and a pasted one written
// to the device only after the service's security review has been shown and answered.
import { useState } from 'react';
import { Alert, Button, Checkbox, Dialog, errorMessage } from '../../kit';
import { copyText } from '../../host/clipboard';
import { documentVersion, type JsonObject } from './document';
import {
  applyLabel,
  checkImport,
  exportText,
  failedReviewText,
  groupBadge,
  groupFlags,
  locationLabel,
  readReview,
  readyText,
  REVIEWING,
  reviewText,
  skippedGroups,
  withoutSkipped,
  type ImportReview,
  type ReviewGroup,
} from './import-review';

export interface ImportExportApis {
  keymap: {
    reviewImport(doc: unknown): Promise<unknown>;
    set(deviceId: string, doc: unknown, expectedVersion: number | null): Promise<unknown>;
  };
}

type Status = { tone: 'info' | 'warning' | 'error'; text: string } | null;

type Review =
  | { state: 'none' }
  | { state: 'checking' }
  | { state: 'ready'; doc: JsonObject; review: ImportReview }
  | { state: 'flagged'; doc: JsonObject; review: ImportReview; groups: ReviewGroup[] };

export interface ImportExportProps {
  apis: ImportExportApis;
  deviceId: string | null;
  /** the device's current document; null until it is loaded */
  current: JsonObject | null;
  onWritten(doc: unknown): void;
}

function ReviewDialog({ review, groups, onCancel, onApply }: { review: ImportReview; groups: ReviewGroup[]; onCancel(): void; onApply(skipped: ReviewGroup[]): void }) {
  const [ticked, setTicked] = useState<ReadonlySet<string>>(new Set());
  const skipped = skippedGroups(groups, ticked);
  const tick = (key: string, on: boolean) => {
    const next = new Set(ticked);
    if (on) next.add(key);
    else next.delete(key);
    setTicked(next);
  };
  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onCancel()}
      title="Review keymap import"
      description={reviewText(review, groups)}
      maxWidth="md"
      footer={
        <>
          <Button variant="outlined" onClick={onCancel}>
            Cancel import
          </Button>
          <Button onClick={() => onApply(skipped)}>{applyLabel(skipped.length)}</Button>
        </>
      }
    >
      <ul className="km-review-list">
        {groups.map((g) => {
          const isSkipped = g.blocked || ticked.has(g.key);
          return (
            <li key={g.key} className="km-review-item" data-badge={groupBadge(g)}>
              <div className="km-review-head">
                <span className="km-review-badge">{groupBadge(g)}</span>
                <span className="km-review-where">{locationLabel(g.location)}</span>
              </div>
              {g.blocked ? (
                <p className="km-note">Blocked — this can’t be imported</p>
              ) : (
                <Checkbox label={isSkipped ? 'Skipped' : 'Skip this item'} checked={isSkipped} onCheckedChange={(on) => tick(g.key, on)} />
              )}
              {g.flags.map((f, i) => (
                <p key={i} className="km-review-flag">
                  {f.summary}
                  {f.evidence !== '' && <code>{f.evidence}</code>}
                </p>
              ))}
            </li>
          );
        })}
      </ul>
    </Dialog>
  );
}

export function ImportExport({ apis, deviceId, current, onWritten }: ImportExportProps) {
  const [open, setOpen] = useState(false);
  const [copyStatus, setCopyStatus] = useState<Status>(null);
  const [text, setText] = useState('');
  const [review, setReview] = useState<Review>({ state: 'none' });
  const [status, setStatus] = useState<Status>(null);
  const [importing, setImporting] = useState(false);

  const copy = async () => {
    if (current === null) return;
    const copied = await copyText(exportText(current));
    setCopyStatus(copied ? { tone: 'info', text: 'Keymap JSON copied to the clipboard. Save it as a .qmkm file.' } : { tone: 'error', text: 'Couldn’t write to the clipboard.' });
  };

  const startReview = async () => {
    const checked = checkImport(text);
    if (!checked.ok) {
      setReview({ state: 'none' });
      setStatus({ tone: 'error', text: checked.error });
      return;
    }
    setReview({ state: 'checking' });
    setStatus({ tone: 'info', text: REVIEWING });
    let answer: ImportReview;
    try {
      answer = readReview(await apis.keymap.reviewImport(checked.doc));
    } catch (error) {
      // A review that could not run lets nothing through: the user reviews again.
      setReview({ state: 'none' });
      setStatus({ tone: 'error', text: failedReviewText(errorMessage(error)) });
      return;
    }
    if (answer.flags.length === 0) {
      setReview({ state: 'ready', doc: checked.doc, review: answer });
      setStatus({ tone: 'info', text: readyText(answer) });
    } else {
      setReview({ state: 'flagged', doc: checked.doc, review: answer, groups: groupFlags(answer.flags) });
      setStatus(null);
    }
  };

  const apply = async (doc: JsonObject) => {
    setReview({ state: 'none' });
    if (deviceId === null) {
      setStatus({ tone: 'error', text: 'Connect a Tallowmere before importing.' });
      return;
    }
    setImporting(true);
    setStatus({ tone: 'info', text: 'Importing…' });
    try {
      const written = await apis.keymap.set(deviceId, { ...doc, device_id: deviceId }, documentVersion(current) ?? 0);
      onWritten(written);
      setStatus({ tone: 'info', text: 'Imported — the keymap is on the device.' });
    } catch (error) {
      setStatus({ tone: 'error', text: `Import failed: ${errorMessage(error)}` });
    } finally {
      setImporting(false);
    }
  };

  return (
    <section className="km-transfer" aria-label="Export and import">
      <Button variant="outlined" onClick={() => setOpen(!open)} aria-expanded={open}>
        {open ? 'Hide export / import' : 'Export / import keymap…'}
      </Button>
      {open && (
        <div className="km-transfer-body">
          <div className="km-transfer-row">
            <Button variant="outlined" onClick={() => void copy()} disabled={current === null}>
              Copy keymap JSON
            </Button>
            <span className="km-note">Full device-scoped keymap (layers + macros). No account data, no tokens.</span>
          </div>
          {copyStatus && <Alert status={copyStatus.tone}>{copyStatus.text}</Alert>}
          <textarea
            className="km-import-text"
            rows={5}
            aria-label="Keymap JSON to import"
            placeholder="Paste a keymap JSON export here to import…"
            value={text}
            onChange={(e) => {
              setText(e.target.value);
              setReview({ state: 'none' });
              setStatus(null);
            }}
          />
          <div className="km-transfer-row">
            <Button variant="outlined" onClick={() => void startReview()} disabled={text.trim() === '' || review.state === 'checking' || importing}>
              Review import
            </Button>
            {review.state === 'ready' && <Button onClick={() => void apply(review.doc)}>Apply import</Button>}
          </div>
          {status && (
            <p className="km-transfer-status" data-tone={status.tone} role={status.tone === 'error' ? 'alert' : 'status'}>
              {status.text}
            </p>
          )}
        </div>
      )}
      {review.state === 'flagged' && (
        <ReviewDialog
          review={review.review}
          groups={review.groups}
          onCancel={() => {
            setReview({ state: 'none' });
            setStatus({ tone: 'info', text: 'Import canceled — nothing was written.' });
          }}
          onApply={(skipped) => void apply(withoutSkipped(review.doc, skipped))}
        />
      )}
    </section>
  );
}
