// The confirmation before going private takes the writer out of the challenges they are on.
import { useState } from 'react';
import { Button, Dialog, FormError } from '../../../kit';
import { cloudErrorText } from '../../../cloud/error-text';
import { challengeUrl } from './profile-client';
import { longDate } from '../stats-chart-scale';
import { challengesOf, type Challenge } from './profile-rules';

function endOf(challenge: Challenge): string | null {
  if (challenge.end_date && /^\d{4}-\d{2}-\d{2}$/.test(challenge.end_date)) return longDate(challenge.end_date);
  const moment = challenge.end_at ?? challenge.end_date;
  if (!moment) return null;
  const date = new Date(moment);
  return Number.isNaN(date.getTime()) ? moment : date.toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' });
}

export function challengeTitle(challenges: readonly Challenge[]): string {
  if (challenges.length === 1) return `Go private and leave ${challenges[0]!.name || 'this challenge'}?`;
  return `Go private and leave ${challenges.length} challenges?`;
}

export interface ChallengeDialogProps {
  challenges: Challenge[] | null;
  /** Sends the change to private with the acknowledgement; rejects with the cloud's error. */
  confirm(): Promise<void>;
  onClose(): void;
  onChallenges(challenges: Challenge[]): void;
  openLink(url: string): void;
}

export function ChallengeDialog({ challenges, confirm, onClose, onChallenges, openLink }: ChallengeDialogProps) {
  const [working, setWorking] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const open = challenges !== null && challenges.length > 0;
  const list = challenges ?? [];
  const close = () => {
    if (working) return;
    setFailure(null);
    onClose();
  };

  const goPrivate = async () => {
    setWorking(true);
    setFailure(null);
    try {
      await confirm();
      setWorking(false);
      onClose();
    } catch (error) {
      setWorking(false);
      const fresh = challengesOf(error);
      if (fresh && fresh.length > 0) onChallenges(fresh);
      else setFailure(`Couldn't change profile privacy. ${cloudErrorText(error, { fallback: 'Try again.' }) ?? 'Try again.'}`);
    }
  };

  return (
    <Dialog
      open={open}
      onOpenChange={(next) => !next && close()}
      title={challengeTitle(list)}
      description={`A private profile can’t be on a leaderboard, so going private takes you out of ${list.length === 1 ? 'this challenge' : 'these challenges'}. Your writing and word counts are kept.`}
      closeOnEsc={!working}
      closeOnOverlayClick={!working}
      footer={
        <>
          <Button variant="outlined" colour="secondary" onClick={close} disabled={working}>
            Stay public
          </Button>
          <Button colour="error" onClick={() => void goPrivate()} disabled={working} aria-busy={working || undefined}>
            {working ? 'Going private' : 'Go private and leave'}
          </Button>
        </>
      }
    >
      <ul className="qm-profile-challenges" aria-label="Challenges you'd leave">
        {list.map((c) => {
          const end = endOf(c);
          return (
            <li key={c.slug}>
              <a
                href={challengeUrl(c.slug)}
                className="sendrel-link"
                onClick={(e) => {
                  e.preventDefault();
                  openLink(challengeUrl(c.slug));
                }}
              >
                {c.name}
              </a>
              {end && <span className="qm-profile-challenge-end">{`Ends ${end}`}</span>}
              {c.consequence && <span className="qm-profile-challenge-consequence">{c.consequence}</span>}
            </li>
          );
        })}
      </ul>
      <FormError message={failure} bordered={false} />
    </Dialog>
  );
}
