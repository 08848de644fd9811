// The account's device families with their presence, as the shell's rail shows them.
import { useMemo } from 'react';
import { useAccountView } from '../../app/daemon-seam';
import { familyInfo, normaliseCloudCode } from '../../app/families';
import type { AccountFamilies, PresenceState } from '../shell/frame-slots';
import type { OwnedFamily } from './family-store';
import { useDeviceFamilies, useFamilyPresence, type PresenceStatus } from './family-hooks';

/** The owned families the shell knows, once each, in the account's order. */
export function knownOwnedCodes(families: readonly OwnedFamily[] | null): string[] {
  const codes = (families ?? []).filter((f) => f.count > 0).map((f) => normaliseCloudCode(f.family));
  return [...new Set(codes)].filter((code) => familyInfo(code) !== null);
}

export function presenceState(present: boolean, status: PresenceStatus): PresenceState {
  if (present) return 'online';
  if (status === 'live') return 'offline';
  return status === 'unavailable' ? 'failed' : 'loading';
}

export function useAccountFamiliesWithPresence(): AccountFamilies {
  const { signedIn } = useAccountView();
  const { families, status, retry } = useDeviceFamilies({ enabled: signedIn });
  const codes = useMemo(() => knownOwnedCodes(families), [families]);
  const { presence, status: presenceStatus } = useFamilyPresence({ enabled: signedIn && codes.length > 0 });
  return useMemo(
    () => ({
      families: signedIn
        ? codes.map((code) => {
            const info = familyInfo(code)!;
            return { code, label: info.label, glyph: info.glyph, deviceFamily: info.deviceFamily, presence: presenceState(presence[code] === true, presenceStatus) };
          })
        : [],
      failed: signedIn && status === 'error',
      retry,
    }),
    [signedIn, codes, presence, presenceStatus, status, retry],
  );
}
