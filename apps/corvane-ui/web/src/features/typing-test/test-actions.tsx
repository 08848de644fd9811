// What a finished test offers: another go, sharing the card, and posting to the public profile.
import { useEffect, useRef, useState } from 'react';
import { Alert, Button, useToast } from '../../kit';
import { useAccount } from '../account/account-provider';
import {
  canPostToProfile,
  POST_SIGNED_OUT,
  POST_UNAVAILABLE,
  POSTED_NOT_PUBLIC,
  POSTED_WITH_PROFILE,
  postBody,
  postFailureText,
  type CapabilityAnswer,
  type PostBody,
} from './profile-post';
import type { FinishedTest } from './use-typing-test';

export interface ProfileDeps {
  getCapabilities(): Promise<CapabilityAnswer>;
  post(body: PostBody): Promise<{ profileUrl: string | null }>;
  openUrl(url: string): void;
}

type PostState = { kind: 'idle' } | { kind: 'posting' } | { kind: 'posted'; profileUrl: string | null } | { kind: 'failed'; text: string };

export function TestActions({
  finished,
  deviceFamily,
  profile,
  onRestart,
  share,
}: {
  finished: FinishedTest;
  deviceFamily: string | null;
  profile: ProfileDeps;
  onRestart: () => void;
  share?: React.ReactNode;
}) {
  const { status } = useAccount();
  const toast = useToast();
  const signedIn = status === 'signed-in';
  const [available, setAvailable] = useState<boolean | null>(null);
  const [post, setPost] = useState<PostState>({ kind: 'idle' });
  // A newer test makes an older post's answer irrelevant.
  const current = useRef(finished);
  current.current = finished;

  useEffect(() => {
    setPost({ kind: 'idle' });
    if (!signedIn) return;
    let live = true;
    void canPostToProfile(profile.getCapabilities).then((ok) => {
      if (live) setAvailable(ok);
    });
    return () => {
      live = false;
    };
  }, [finished, signedIn, profile]);

  const send = async () => {
    const mine = finished;
    setPost({ kind: 'posting' });
    try {
      const answer = await profile.post(postBody(mine.result, deviceFamily));
      if (current.current !== mine) return;
      const url = answer.profileUrl;
      setPost({ kind: 'posted', profileUrl: url });
      if (url) toast.enqueueToast(POSTED_WITH_PROFILE, { status: 'success', closable: true, action: { label: 'View profile', onClick: () => profile.openUrl(url) } });
      else toast.enqueueToast(POSTED_NOT_PUBLIC, { status: 'success', closable: true });
    } catch (error) {
      if (current.current !== mine) return;
      setPost({ kind: 'failed', text: postFailureText(error) });
    }
  };

  const explanation = !signedIn ? POST_SIGNED_OUT : available === false ? POST_UNAVAILABLE : null;
  const postDisabled = !signedIn || available !== true || post.kind === 'posting' || post.kind === 'posted';
  const postLabel = post.kind === 'posting' ? 'Posting…' : post.kind === 'posted' ? 'Posted' : 'Post to profile';

  return (
    <div className="tt-actions-block">
      <div className="tt-actions">
        <Button variant="filled" onClick={onRestart}>
          Try again
        </Button>
        {share}
        <Button variant="outlined" disabled={postDisabled} onClick={() => void send()} aria-describedby={explanation ? 'tt-post-why' : undefined}>
          {postLabel}
        </Button>
        {post.kind === 'posted' && post.profileUrl && (
          <button type="button" className="tt-link" onClick={() => profile.openUrl(post.profileUrl!)}>
            View profile
          </button>
        )}
      </div>
      {explanation && (
        <p id="tt-post-why" className="tt-post-why">
          {explanation}
        </p>
      )}
      {post.kind === 'failed' && (
        <Alert status="error" action={<Button variant="outlined" onClick={() => void send()}>Retry</Button>}>
          {post.text}
        </Alert>
      )}
    </div>
  );
}
