// The places where other areas' pieces enter the frame, one component or hook each. Until an area
// brings its piece, the slot renders nothing; the area replaces the body here and the frame stays
// as it is.
import { useCallback, useEffect, useSyncExternalStore } from 'react';
import { cloudCodeOfDeviceFamily, type FamilyGlyph } from '../../app/families';
import { featureAvailability } from '../custom-keymaps/availability-store';
import { followAvailability } from '../custom-keymaps/feature-availability';
import { useCloudSignIn } from '../custom-keymaps/use-cloud-sign-in';
import { useAccountFamiliesWithPresence } from '../device-families/account-families';
import { TypingSpeedRailPanel } from '../typing-speed/typing-speed-panels';
import { WritingCard } from '../account/writing-card';
import { ReplicaChip } from '../account-sync/replica-chip';

/** Under the current Tallowmere card, above its navigation: live typing speed of that device. */
export function RailTypingSpeedPanel({ deviceId }: { deviceId: string | null }) {
  return <TypingSpeedRailPanel deviceId={deviceId} />;
}

/** The first block of the rail: the writing card. */
export function RailWritingCard() {
  return <WritingCard />;
}

/** In the header, before "Sign in" or the menu: the cloud-sync indicator. */
export function CloudSyncIndicator() {
  return <ReplicaChip />;
}

export type PresenceState = 'loading' | 'failed' | 'online' | 'offline';

export interface AccountFamily {
  code: string;
  label: string;
  glyph: FamilyGlyph | null;
  /** the service's family name, to skip families with a connected device */
  deviceFamily: string | null;
  presence: PresenceState;
}

export interface AccountFamilies {
  families: readonly AccountFamily[];
  /** the account's families could not be loaded */
  failed: boolean;
  retry(): void;
}

/** The signed-in account's device families with their presence; none while signed out. */
export function useAccountFamilies(): AccountFamilies {
  return useAccountFamiliesWithPresence();
}

/**
 * Whether a family's custom-keymaps pages are open to the signed-in user, from the cloud's feature
 * availability; followed only while signed in, so a signed-out rail asks the cloud nothing.
 */
export function useKeymapsFeatureOpen(): (family: string) => boolean {
  const session = useCloudSignIn();
  useEffect(() => {
    if (!session.signedIn) return;
    return followAvailability(featureAvailability, session, document);
  }, [session]);
  const subscribe = useCallback((listener: () => void) => featureAvailability.subscribe(listener), []);
  const revision = useSyncExternalStore(subscribe, () => featureAvailability.revision());
  return useCallback(
    (family: string) => featureAvailability.availability('keymaps', cloudCodeOfDeviceFamily(family), session) === 'open',
    // the store's revision stands for its answers
    [session, revision],
  );
}
