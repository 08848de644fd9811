// The profile address dialog: the slug under the public site's address, checked locally once the
// field was left, then by the cloud.
import { useEffect, useState } from 'react';
import { Button, Dialog, FormError, InputField } from '../../../kit';
import { PROFILE_SITE_ORIGIN } from './profile-client';
import { PROFILE_MESSAGES, profileFailure, SLUG_MAX, SLUG_MIN, slugProblem } from './profile-rules';

const HINT = `${SLUG_MIN} to ${SLUG_MAX} letters, numbers, hyphens, or underscores, starting with a letter.`;

export interface AddressDialogProps {
  open: boolean;
  slug: string;
  /** Sends the new slug; answers the slug the cloud kept. */
  save(slug: string): Promise<string>;
  onClose(): void;
}

export function AddressDialog({ open, slug, save, onClose }: AddressDialogProps) {
  const [value, setValue] = useState(slug);
  const [left, setLeft] = useState(false);
  const [fieldError, setFieldError] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (!open) return;
    setValue(slug);
    setLeft(false);
    setFieldError(null);
    setFailure(null);
  }, [open, slug]);

  const trimmed = value.trim();
  const local = slugProblem(trimmed);
  const shownError = fieldError ?? (left && local ? PROFILE_MESSAGES[local]! : null);

  const submit = async () => {
    setLeft(true);
    if (local || saving) return;
    setSaving(true);
    setFailure(null);
    setFieldError(null);
    try {
      await save(trimmed);
      setSaving(false);
      onClose();
    } catch (error) {
      setSaving(false);
      const { message } = profileFailure(error);
      if (message) setFieldError(message);
      else setFailure("Couldn't save your profile address.");
    }
  };

  return (
    <Dialog
      open={open}
      onOpenChange={(next) => !next && !saving && onClose()}
      title="Profile address"
      description="The address of your public profile."
      footer={
        <>
          <Button variant="outlined" colour="secondary" onClick={onClose} disabled={saving}>
            Cancel
          </Button>
          <Button onClick={() => void submit()} disabled={value === slug || saving} loading={saving}>
            Save
          </Button>
        </>
      }
    >
      <form
        onSubmit={(e) => {
          // The dialog's form sits inside the profile form in the page's tree.
          e.preventDefault();
          e.stopPropagation();
          if (value !== slug) void submit();
        }}
      >
        <InputField
          label="Profile address"
          startAddon={`${PROFILE_SITE_ORIGIN}/`}
          value={value}
          autoComplete="off"
          autoCapitalize="off"
          autoCorrect="off"
          spellCheck={false}
          error={shownError}
          hint={HINT}
          onChange={(e) => {
            setValue(e.target.value);
            setFieldError(null);
          }}
          onBlur={() => setLeft(true)}
        />
      </form>
      <FormError message={failure} bordered={false} />
    </Dialog>
  );
}
