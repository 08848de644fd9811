// The Share button: "Sharing…" while the card is drawn and handed over, then the outcome's label
// for a moment.
import { useEffect, useRef, useState } from 'react';
import { Button } from '../../kit';
import { renderShareCard } from './share-card';
import { hostShareIntegration, SHARE_LABEL_MS, SHARE_LABELS, shareResult, shareText, type ShareIntegration } from './share-result';
import type { FinishedTest } from './use-typing-test';

export type MakeIntegration = (renderCard: () => Promise<string>) => ShareIntegration;

export function ShareButton({ finished, integration = hostShareIntegration }: { finished: FinishedTest; integration?: MakeIntegration }) {
  const [busy, setBusy] = useState(false);
  const [label, setLabel] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);

  const share = async (button: HTMLButtonElement) => {
    const box = button.getBoundingClientRect();
    const { summary, keyboard, result } = finished;
    setBusy(true);
    setLabel(null);
    const outcome = await shareResult(
      shareText(summary, keyboard),
      { x: box.left + box.width / 2, y: box.top },
      integration(() => renderShareCard(summary, keyboard, new Date(result.finished_at_ms))),
    );
    setBusy(false);
    setLabel(SHARE_LABELS[outcome]);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setLabel(null), SHARE_LABEL_MS);
  };

  return (
    <Button variant="outlined" disabled={busy} onClick={(event) => void share(event.currentTarget)} data-testid="typing-test-share">
      {busy ? 'Sharing…' : (label ?? 'Share')}
    </Button>
  );
}
