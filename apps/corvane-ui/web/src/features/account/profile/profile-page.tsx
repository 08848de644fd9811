// "/account/profile": what the Sendrel service shows on the user's public profile, kept by the
// cloud alone (the page keeps no copy).
import { useCallback, useEffect, useState } from 'react';
import { Alert, Button, LoadingState, useApiClient } from '../../../kit';
import { openExternal } from '../../../app/shell-env';
import { AccountPagesFrame, AccountPanel, AccountSectionBlock } from '../account-frame';
import { Gallery } from './gallery';
import type { ProfileClient } from './profile-client';
import { ProfileForm } from './profile-form';
import type { AvatarLoader } from './profile-photo';
import { profileRecordOf, type ProfileRecord } from './profile-rules';
import './profile.css';

export interface ProfilePageProps {
  client?: ProfileClient;
  loadAvatar?: AvatarLoader;
  openLink?: (url: string) => void;
  copyText?: (text: string) => Promise<void>;
}

/** Reads a cloud image through the cloud's request function into memory. */
const cloudAvatar: AvatarLoader = async (url) => {
  const { cloud } = await import('../account-deps');
  const { response } = await cloud.cloudRequest(url, { method: 'GET', headers: { Accept: 'image/*' } });
  if (!response.ok || !response.body) throw new Error(`the photo could not be read (${response.status})`);
  const type = response.header('content-type') ?? 'application/octet-stream';
  return URL.createObjectURL(new Blob([response.body.slice()], { type }));
};

export function ProfilePage(props: ProfilePageProps) {
  return (
    <AccountPagesFrame active="profile">
      <ProfileBody {...props} />
    </AccountPagesFrame>
  );
}

export function ProfileBody({
  client: given,
  loadAvatar = cloudAvatar,
  openLink = (url) => void openExternal(url),
  copyText = (text) => navigator.clipboard.writeText(text),
}: ProfilePageProps) {
  const client = useApiClient<ProfileClient>(given);
  const [record, setRecord] = useState<ProfileRecord | null>(null);
  const [failed, setFailed] = useState(false);
  const load = useCallback(async () => {
    setFailed(false);
    try {
      setRecord(profileRecordOf(await client.getProfile()));
    } catch (error) {
      console.warn('[profile] load failed:', error);
      setFailed(true);
    }
  }, [client]);
  useEffect(() => {
    void load();
  }, [load]);

  if (!record) {
    if (failed) {
      return (
        <Alert status="error" action={<Button variant="outlined" onClick={() => void load()}>Retry</Button>}>
          Couldn’t load your profile from Sendrel.
        </Alert>
      );
    }
    return <LoadingState label="Loading your profile" />;
  }
  return (
    <AccountPanel>
      <AccountSectionBlock title="Profile" description="Share your writing stats and your published work with your friends by sharing your public profile.">
        <ProfileForm client={client} record={record} onRecord={setRecord} loadAvatar={loadAvatar} openLink={openLink} copyText={copyText} />
      </AccountSectionBlock>
      <AccountSectionBlock title="Published Work">
        <Gallery client={client} />
      </AccountSectionBlock>
    </AccountPanel>
  );
}
