// "/device/add": the Tallowmere and the writing-device families to set up.
import { useNavigate } from '@tanstack/react-router';
import { useMemo, useRef, useState } from 'react';
import { useAccountView, useDaemon } from '../../app/daemon-seam';
import { FamilyGlyphIcon } from '../../app/family-glyph';
import { deviceFamilies, normaliseCloudCode } from '../../app/families';
import { openExternal } from '../../app/shell-env';
import { Alert, Button, FeatureCard, Link, PageHeader, Text, useApiClient, useToast } from '../../kit';
import type { DesktopRestClient } from '../../cloud/desktop-client';
import { cloudErrorToast } from '../../cloud/error-text';
import { requestPairing } from '../connections/pair-intent';
import { TallowmerePreorder } from '../home/tallowmere-preorder';
import { familiesOf, type FamilyStore } from './family-store';
import { familyStore as defaultStore, useDeviceFamilies } from './family-hooks';
import './device-families.css';

export const STORE_PAGE = 'https://quillmoor.com/shop';
const OFFER_ORDER = ['nimbo', 'quillmoor', 'marrowin'];
const NOT_OFFERED = ['dartling', 'sendrel'];

export const offeredFamilies = () =>
  deviceFamilies
    .filter((f) => !NOT_OFFERED.includes(f.code))
    .sort((a, b) => {
      const rank = (code: string) => (OFFER_ORDER.includes(code) ? OFFER_ORDER.indexOf(code) : OFFER_ORDER.length);
      return rank(a.code) - rank(b.code);
    });

const CARD_TEXT: Record<string, string> = {
  nimbo: 'Plug it in with a USB cable to read and manage its drafts here. Its settings sync through your Sendrel account.',
};
const OTHER_CARD_TEXT = 'Settings and drafts, synced through Sendrel.';

export type OwnedFamiliesClient = Pick<DesktopRestClient, 'updateOwnedDeviceFamilies'>;

/**
 * Adds families one after another: each write sends the list the previous answer left, so a
 * refused add cannot come back inside a later list.
 */
export function useFamilyAdds(client: OwnedFamiliesClient, store: FamilyStore, onRefused: (error: unknown) => void) {
  const queue = useRef<Promise<void>>(Promise.resolve());
  const [adding, setAdding] = useState<readonly string[]>([]);
  const ownedOnAccount = () =>
    (store.snapshot().families ?? []).filter((f) => f.count > 0).map((f) => normaliseCloudCode(f.family));

  const add = (code: string) => {
    if (adding.includes(code) || ownedOnAccount().includes(code)) return;
    setAdding((list) => [...list, code]);
    queue.current = queue.current.then(async () => {
      const base = ownedOnAccount();
      try {
        if (!base.includes(code)) store.replace(familiesOf(await client.updateOwnedDeviceFamilies([...base, code])));
      } catch (error) {
        onRefused(error);
      } finally {
        setAdding((list) => list.filter((c) => c !== code));
      }
    });
  };
  return { adding, add };
}

export function AddDevicePage({ client: given, store = defaultStore }: { client?: OwnedFamiliesClient; store?: FamilyStore }) {
  const client = useApiClient<OwnedFamiliesClient>(given);
  const { signedIn } = useAccountView();
  const { tallowmereKnown, declareTallowmere } = useDaemon();
  const navigate = useNavigate();
  const toast = useToast();
  const { families, status, retry } = useDeviceFamilies({ enabled: signedIn, store });
  const { adding, add } = useFamilyAdds(client, store, (error) => cloudErrorToast(toast, error, { fallback: 'Couldn’t update your device list.' }));
  const owned = useMemo(() => {
    const codes = new Set((families ?? []).filter((f) => f.count > 0).map((f) => normaliseCloudCode(f.family)));
    for (const code of adding) codes.add(code);
    return codes;
  }, [families, adding]);
  const go = (to: string) => void navigate({ to });

  const addTallowmere = async () => {
    try {
      await declareTallowmere();
      requestPairing(go);
    } catch {
      toast.enqueueToast('Couldn’t add the Tallowmere', { status: 'error', duration: 6000, closable: true });
    }
  };

  return (
    <div className="qm-page qm-add-device" data-testid="add-device-page">
      <PageHeader
        title="Add a device"
        subtitle="Choose what to set up. An Nimbo connects to this computer over USB; every Quillmoor’s settings sync through your Sendrel account."
      />
      {signedIn && status === 'error' && (
        <Alert status="error" action={<Button variant="outlined" onClick={retry}>Retry</Button>}>
          Couldn’t load the device families on your account.
        </Alert>
      )}
      <div className="qm-add-device__cards">
        {offeredFamilies().map((family) => {
          const isOwned = owned.has(family.code);
          return (
            <FeatureCard
              key={family.code}
              testId={`add-device-${family.code}`}
              icon={<FamilyGlyphIcon code={family.code} size={28} />}
              title={family.label}
              body={CARD_TEXT[family.code] ?? OTHER_CARD_TEXT}
              action={
                isOwned ? (
                  <Link variant="subtle" asButton onClick={() => void navigate({ to: '/device/$family', params: { family: family.code } })}>
                    Open settings →
                  </Link>
                ) : (
                  <Button variant="outlined" disabled={!signedIn} onClick={() => add(family.code)}>
                    Add →
                  </Button>
                )
              }
              note={isOwned ? 'On your account' : signedIn ? undefined : 'Sign in to add'}
            />
          );
        })}
        {tallowmereKnown === true && (
          <FeatureCard
            testId="add-device-tallowmere"
            title="Tallowmere"
            body="Keymap, macros, focus profiles and firmware, over USB or Bluetooth."
            action={
              <Link variant="subtle" asButton onClick={() => requestPairing(go)}>
                Pair via Bluetooth →
              </Link>
            }
            note="Or connect over USB."
          />
        )}
        {tallowmereKnown === false && (
          <TallowmerePreorder
            testId="add-device-tallowmere"
            extraAction={
              <Link variant="subtle" asButton onClick={() => void addTallowmere()}>
                I have a Tallowmere →
              </Link>
            }
          />
        )}
      </div>
      <div className="qm-add-device__store">
        <Text variant="body2">No Quillmoor device yet?</Text>
        <Link variant="subtle" asButton onClick={() => void openExternal(STORE_PAGE)}>
          Visit the store →
        </Link>
      </div>
    </div>
  );
}
