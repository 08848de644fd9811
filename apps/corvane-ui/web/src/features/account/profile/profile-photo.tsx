// "Your Profile Photo": the avatar, the checks on a chosen file, the crop and the upload, and the
// photo's removal.
import { useEffect, useRef, useState } from 'react';
import { Button, ConfirmDialog, infoToast, Text, useToast } from '../../../kit';
import { cloudErrorToast } from '../../../cloud/error-text';
import { CropDialog } from './crop-dialog';
import type { ProfileClient } from './profile-client';
import { photoProblem, PHOTO_MAX_MB, PHOTO_TYPE_LIST, PHOTO_TYPES } from './profile-rules';

/** Reads an avatar into an address the page may show; rejects when it cannot. */
export type AvatarLoader = (url: string) => Promise<string>;

/**
 * The photo as the page can show it: the page's content policy admits no remote images, so the
 * cloud's image is read through the cloud transport and shown from memory.
 */
function useAvatarSource(url: string | null, load: AvatarLoader): string | null {
  const [source, setSource] = useState<string | null>(null);
  useEffect(() => {
    setSource(null);
    if (!url) return;
    let live = true;
    let made: string | null = null;
    load(url).then(
      (shown) => {
        if (live) setSource((made = shown));
        else if (shown.startsWith('blob:')) URL.revokeObjectURL(shown);
      },
      () => {},
    );
    return () => {
      live = false;
      if (made?.startsWith('blob:')) URL.revokeObjectURL(made);
    };
  }, [url, load]);
  return source;
}

export interface ProfilePhotoProps {
  client: Pick<ProfileClient, 'uploadAvatar' | 'deleteAvatar'>;
  avatarUrl: string | null;
  penName: string;
  loadAvatar: AvatarLoader;
  onAvatar(url: string | null): void;
}

export function ProfilePhoto({ client, avatarUrl, penName, loadAvatar, onAvatar }: ProfilePhotoProps) {
  const toast = useToast();
  const input = useRef<HTMLInputElement>(null);
  const [cropping, setCropping] = useState<File | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const [broken, setBroken] = useState(false);
  const source = useAvatarSource(avatarUrl, loadAvatar);
  useEffect(() => setBroken(false), [source]);

  const choose = (file: File | undefined) => {
    if (input.current) input.current.value = '';
    if (!file) return;
    const problem = photoProblem(file);
    if (problem) toast.enqueueToast(problem, { status: 'error', closable: true, duration: 6000 });
    else setCropping(file);
  };

  const upload = async (file: File) => {
    setCropping(null);
    setBusy(true);
    try {
      const answer = await client.uploadAvatar(file);
      const url = typeof answer['avatar_url'] === 'string' ? answer['avatar_url'] : null;
      onAvatar(url);
      infoToast(toast, 'Profile photo updated.');
    } catch (error) {
      cloudErrorToast(toast, error, { fallback: 'Failed to upload avatar.', closable: true });
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    setBusy(true);
    try {
      await client.deleteAvatar();
      setConfirming(false);
      onAvatar(null);
      infoToast(toast, 'Profile photo removed.');
    } catch {
      setConfirming(false);
      toast.enqueueToast('Failed to delete avatar.', { status: 'error', closable: true, duration: 6000 });
    } finally {
      setBusy(false);
    }
  };

  const shown = source !== null && !broken;
  return (
    <div className="qm-profile-photo">
      <div className="qm-profile-avatar" data-testid="profile-avatar">
        {shown ? (
          <img src={source} alt="Your profile photo" onError={() => setBroken(true)} />
        ) : (
          <span className="qm-profile-avatar-placeholder" aria-hidden="true">
            {(penName.trim()[0] ?? '?').toUpperCase()}
          </span>
        )}
      </div>
      <div className="qm-profile-photo-body">
        <Text variant="body2">This will be displayed on your profile.</Text>
        <Text variant="caption" colour="base-text-weak">
          {`File type: ${PHOTO_TYPE_LIST} (${PHOTO_MAX_MB}MB)`}
        </Text>
        <div className="qm-profile-actions">
          <Button variant="outlined" onClick={() => input.current?.click()} disabled={busy}>
            Upload
          </Button>
          <Button variant="outlined" colour="secondary" onClick={() => setConfirming(true)} disabled={busy || avatarUrl === null}>
            Delete
          </Button>
        </div>
        <input
          ref={input}
          type="file"
          className="qm-visually-hidden"
          aria-label="Upload profile photo"
          accept={PHOTO_TYPES.join(',')}
          tabIndex={-1}
          onChange={(e) => choose(e.target.files?.[0])}
        />
      </div>
      <CropDialog file={cropping} onCancel={() => setCropping(null)} onCropped={(file) => void upload(file)} />
      <ConfirmDialog
        isOpen={confirming}
        title="Delete profile photo"
        body={<Text variant="body2">This removes your current profile photo. You can upload a new one any time.</Text>}
        confirmText="Delete"
        requiresTyping="DELETE"
        busy={busy}
        onConfirm={() => void remove()}
        onCancel={() => setConfirming(false)}
      />
    </div>
  );
}
