// The account's device families for the shell's rail, each with a dot while one of its devices
// was seen in the last minute. Hidden while signed out or while the account has none.
import { Link as RouterLink } from '@tanstack/react-router';
import { FamilyGlyphIcon } from '../../app/family-glyph';
import { familyInfo, normaliseCloudCode } from '../../app/families';
import { StatusDot } from '../../kit';
import { useDeviceFamilies, useFamilyPresence } from './family-hooks';
import './device-families.css';

export function AccountFamiliesNav({ signedIn }: { signedIn: boolean }) {
  const { families } = useDeviceFamilies({ enabled: signedIn });
  const owned = (families ?? []).filter((f) => f.count > 0).map((f) => normaliseCloudCode(f.family));
  const codes = [...new Set(owned)].filter((code) => familyInfo(code) !== null);
  const { presence } = useFamilyPresence({ enabled: signedIn && codes.length > 0 });
  if (!signedIn || codes.length === 0) return null;
  return (
    <ul className="qm-account-families" aria-label="Your device families" data-testid="account-families">
      {codes.map((code) => (
        <li key={code}>
          <RouterLink to="/device/$family" params={{ family: code }} data-present={presence[code] ? 'true' : 'false'}>
            <FamilyGlyphIcon code={code} size={20} />
            <span>{familyInfo(code)!.label}</span>
            {presence[code] && (
              <span title="Online now" aria-label="Online now">
                <StatusDot />
              </span>
            )}
          </RouterLink>
        </li>
      ))}
    </ul>
  );
}
