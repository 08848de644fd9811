// The profile form: who can see the profile, the pen name, location and introduction, the photo,
// the profile's link and address, and the social-network handles.
import { useNavigate, useSearch } from '@tanstack/react-router';
import { useCallback, useState } from 'react';
import { Button, InputField, infoToast, RadioGroup, useFormState, useToast } from '../../../kit';
import { cloudErrorText } from '../../../cloud/error-text';
import { AddressDialog } from './address-dialog';
import { ChallengeDialog } from './challenge-dialog';
import { publicProfileUrl, SOCIAL_PREFIXES, type ProfileClient } from './profile-client';
import { ProfilePhoto, type AvatarLoader } from './profile-photo';
import {
  BIO_MAX,
  challengesOf,
  formValuesOf,
  normalisePenName,
  PEN_NAME_REQUIRED,
  profileFailure,
  profileRecordOf,
  profileSave,
  validateProfileForm,
  type Challenge,
  type ProfileFormValues,
  type ProfileRecord,
} from './profile-rules';

const ERROR_TOAST = { status: 'error', closable: true, duration: 6000 } as const;

/** The address dialog's open state lives in the query, so Back closes it. */
function useEditLinkParam(): [boolean, (open: boolean) => void] {
  const search = useSearch({ strict: false }) as Record<string, unknown>;
  const navigate = useNavigate();
  const open = search['editlink'] === true || search['editlink'] === 'true' || search['editlink'] === 1 || search['editlink'] === '1';
  const setOpen = useCallback(
    (next: boolean) => {
      void navigate({
        to: '.',
        search: (prev: Record<string, unknown>) => {
          const rest = { ...prev };
          delete rest['editlink'];
          return next ? { ...rest, editlink: 1 } : rest;
        },
      } as never);
    },
    [navigate],
  );
  return [open, setOpen];
}

export interface ProfileFormProps {
  client: ProfileClient;
  record: ProfileRecord;
  onRecord(record: ProfileRecord): void;
  loadAvatar: AvatarLoader;
  openLink(url: string): void;
  copyText(text: string): Promise<void>;
}

export function ProfileForm({ client, record, onRecord, loadAvatar, openLink, copyText }: ProfileFormProps) {
  const toast = useToast();
  const [isPublic, setIsPublic] = useState(record.is_public);
  const form = useFormState<ProfileFormValues>(formValuesOf(record));
  const [challenges, setChallenges] = useState<Challenge[] | null>(null);
  const [editLink, setEditLink] = useEditLinkParam();
  const [saving, setSaving] = useState(false);
  const changed = Object.values(form.dirty).some(Boolean);
  const slug = record.slug;
  const address = slug ? publicProfileUrl(slug) : '';

  const changeVisibility = async (value: string) => {
    const wantsPublic = value === 'public';
    if (wantsPublic === isPublic) return;
    if (wantsPublic && changed) return form.setFieldError('pen_name', 'Save form before switching profile privacy.');
    if (wantsPublic && normalisePenName(record.pen_name) === '') return form.setFieldError('pen_name', PEN_NAME_REQUIRED);
    setIsPublic(wantsPublic);
    try {
      const answer = profileRecordOf(await client.updateProfile({ is_public: wantsPublic }));
      onRecord({ ...record, is_public: answer.is_public, slug: answer.slug || record.slug });
      setIsPublic(answer.is_public);
      infoToast(toast, 'Profile privacy changed.');
    } catch (error) {
      setIsPublic(!wantsPublic);
      const listed = profileFailure(error).code === 'challenge_withdrawal_required' ? challengesOf(error) : null;
      if (listed && listed.length > 0) setChallenges(listed);
      else toast.enqueueToast("Couldn't change profile privacy.", ERROR_TOAST);
    }
  };

  const leaveChallenges = async () => {
    const answer = profileRecordOf(await client.updateProfile({ is_public: false, ack_challenge_withdrawal: true }));
    setIsPublic(false);
    onRecord({ ...record, is_public: false, slug: answer.slug || record.slug });
    infoToast(toast, 'Profile privacy changed.');
  };

  const save = async () => {
    form.setFieldError('pen_name', undefined);
    const problems = validateProfileForm(form.values, isPublic);
    if (problems.pen_name) return form.setFieldError('pen_name', problems.pen_name);
    setSaving(true);
    try {
      const answer = profileRecordOf(await client.updateProfile(profileSave(form.values, isPublic)));
      const next = { ...answer, slug: answer.slug || record.slug, avatar_url: answer.avatar_url ?? record.avatar_url };
      onRecord(next);
      form.reset(formValuesOf(next));
      infoToast(toast, 'Profile updated.');
    } catch (error) {
      const { code, message } = profileFailure(error);
      if (code?.startsWith('pen_name_') && message) form.setFieldError('pen_name', message);
      else toast.enqueueToast(cloudErrorText(error, { fallback: 'Failed to save profile.' }) ?? 'Failed to save profile.', ERROR_TOAST);
    } finally {
      setSaving(false);
    }
  };

  const saveSlug = async (next: string) => {
    const answer = profileRecordOf(await client.updateProfile({ slug: next }));
    const kept = answer.slug || next;
    onRecord({ ...record, slug: kept });
    return kept;
  };

  const copy = async () => {
    try {
      await copyText(address);
      infoToast(toast, 'Your profile link has been copied to clipboard.');
    } catch {
      toast.enqueueToast('Failed to copy profile link to clipboard.', ERROR_TOAST);
    }
  };

  const field = (name: keyof ProfileFormValues) => {
    const { id, value, onChange, error } = form.register(name);
    return { id, name, value, onChange, error: error ?? null };
  };
  const bio = form.register('bio');

  return (
    <form
      className="qm-profile-form"
      onSubmit={(e) => {
        e.preventDefault();
        if (changed && !saving) void save();
      }}
    >
      <fieldset className="qm-profile-group">
        <legend>Who can see your profile?</legend>
        <div className="qm-profile-visibility">
          <RadioGroup
            label="Profile visibility"
            value={isPublic ? 'public' : 'private'}
            onValueChange={(v) => void changeVisibility(v)}
            options={[
              { value: 'public', label: 'Everyone (public)' },
              { value: 'private', label: 'Private' },
            ]}
          />
          <a
            className="qm-profile-open-link sendrel-link"
            aria-label="Open public profile"
            title="Open public profile"
            href={isPublic && slug ? address : undefined}
            aria-disabled={!(isPublic && slug) || undefined}
            onClick={(e) => {
              e.preventDefault();
              if (isPublic && slug) openLink(address);
            }}
          >
            ↗
          </a>
        </div>
      </fieldset>

      <fieldset className="qm-profile-group">
        <legend>Your Bio</legend>
        <InputField label="Pen Name" {...field('pen_name')} hint="Letters, spaces, periods, apostrophes, and hyphens, starting with a letter." autoComplete="off" />
        <InputField label="Location" {...field('location')} autoComplete="off" />
        <label htmlFor={bio.id} className="qm-profile-label">
          Write an introduction about yourself.
        </label>
        <textarea id={bio.id} name="bio" className="qm-input qm-profile-bio" value={bio.value} maxLength={BIO_MAX} rows={5} onChange={bio.onChange} />
        <span className="qm-profile-counter" data-full={bio.value.length >= BIO_MAX ? 'true' : 'false'} aria-live="polite">
          {`${bio.value.length}/${BIO_MAX}`}
        </span>
      </fieldset>

      <fieldset className="qm-profile-group">
        <legend>Your Profile Photo</legend>
        <ProfilePhoto client={client} avatarUrl={record.avatar_url} penName={record.pen_name} loadAvatar={loadAvatar} onAvatar={(url) => onRecord({ ...record, avatar_url: url })} />
      </fieldset>

      <fieldset className="qm-profile-group">
        <legend>Your Link</legend>
        <div className="qm-profile-actions">
          <Button variant="outlined" colour="secondary" onClick={() => setEditLink(true)} disabled={!slug}>
            Edit address
          </Button>
          <Button variant="outlined" colour="secondary" onClick={() => openLink(address)} disabled={!slug}>
            View Profile
          </Button>
        </div>
        <div className="qm-profile-link-row">
          <InputField label="Public profile link" value={slug ? address : 'Add a pen name to create your profile'} readOnly />
          <Button variant="outlined" onClick={() => void copy()} disabled={!slug}>
            Copy
          </Button>
        </div>
      </fieldset>

      <fieldset className="qm-profile-group">
        <legend>Social Media</legend>
        {(Object.keys(SOCIAL_PREFIXES) as (keyof typeof SOCIAL_PREFIXES)[]).map((name) => (
          <InputField key={name} label={SOCIAL_PREFIXES[name].label} startAddon={SOCIAL_PREFIXES[name].prefix} {...field(name)} autoComplete="off" />
        ))}
      </fieldset>

      <div className="qm-profile-actions">
        <Button type="submit" disabled={!changed || saving} loading={saving}>
          Save
        </Button>
        <Button variant="outlined" colour="secondary" onClick={() => form.reset()} disabled={!changed || saving}>
          Cancel
        </Button>
      </div>

      <ChallengeDialog challenges={challenges} confirm={leaveChallenges} onClose={() => setChallenges(null)} onChallenges={setChallenges} openLink={openLink} />
      <AddressDialog open={editLink && slug !== ''} slug={slug} save={saveSlug} onClose={() => setEditLink(false)} />
    </form>
  );
}
