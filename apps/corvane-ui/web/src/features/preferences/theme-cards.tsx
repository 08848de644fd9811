// The appearance choice: three cards, each with a small drawing of the program in that theme.
import * as RadixRadio from '@radix-ui/react-radio-group';
import { useId } from 'react';
import type { ThemePreference } from '../../kit';

interface Palette {
  base: string;
  up: string;
  rail: string;
  ink: string;
  weak: string;
  accent: string;
}

const PALETTES: Record<'light' | 'dark', Palette> = {
  light: { base: '#fff', up: '#eaecf1', rail: '#f9fafe', ink: '#373945', weak: '#a2a4b4', accent: '#da231b' },
  dark: { base: '#17181f', up: '#2a2c37', rail: '#101116', ink: '#f9fafe', weak: '#5f6272', accent: '#ef4242' },
};

function Drawing({ palette }: { palette: Palette }) {
  return (
    <g>
      <rect width="213" height="120" fill={palette.base} />
      <rect width="52" height="120" fill={palette.rail} />
      <rect x="10" y="12" width="30" height="6" rx="3" fill={palette.ink} />
      {[30, 42, 54, 66].map((y) => (
        <rect key={y} x="10" y={y} width="26" height="4" rx="2" fill={palette.weak} />
      ))}
      <rect x="66" y="14" width="80" height="9" rx="4" fill={palette.ink} />
      <rect x="66" y="30" width="120" height="4" rx="2" fill={palette.weak} />
      <rect x="66" y="46" width="132" height="60" rx="6" fill={palette.up} />
      <circle cx="92" cy="76" r="16" fill="none" stroke={palette.ink} strokeWidth="3" />
      <path d="M92 76 L102 66" stroke={palette.accent} strokeWidth="3" strokeLinecap="round" />
      <rect x="118" y="62" width="66" height="5" rx="2.5" fill={palette.ink} />
      <rect x="118" y="74" width="50" height="4" rx="2" fill={palette.weak} />
      <rect x="118" y="84" width="58" height="4" rx="2" fill={palette.weak} />
    </g>
  );
}

function Preview({ theme }: { theme: ThemePreference }) {
  const clip = useId();
  return (
    <svg className="qm-theme-preview" width="213" height="120" viewBox="0 0 213 120" aria-hidden="true">
      {theme === 'system' ? (
        <>
          <defs>
            <clipPath id={clip}>
              <rect x="106.5" width="106.5" height="120" />
            </clipPath>
          </defs>
          <Drawing palette={PALETTES.light} />
          <g clipPath={`url(#${clip})`}>
            <Drawing palette={PALETTES.dark} />
          </g>
        </>
      ) : (
        <Drawing palette={PALETTES[theme]} />
      )}
    </svg>
  );
}

export const APPEARANCE_OPTIONS: readonly { value: ThemePreference; label: string; caption: string }[] = [
  { value: 'light', label: 'Light', caption: 'Always light' },
  { value: 'dark', label: 'Dark', caption: 'Always dark' },
  { value: 'system', label: 'System', caption: 'Follows your system' },
];

export function ThemeCards({
  value,
  systemDark,
  onChange,
}: {
  value: ThemePreference;
  systemDark: boolean;
  onChange: (theme: ThemePreference) => void;
}) {
  const id = useId();
  return (
    <RadixRadio.Root
      className="qm-theme-cards"
      aria-label="Appearance"
      orientation="horizontal"
      value={value}
      onValueChange={(v) => onChange(v as ThemePreference)}
    >
      {APPEARANCE_OPTIONS.map((option) => {
        const selected = option.value === value;
        const caption =
          option.value === 'system' && selected ? `Follows your system · currently ${systemDark ? 'dark' : 'light'}` : option.caption;
        return (
          <label key={option.value} className="qm-theme-card" data-selected={selected ? 'true' : 'false'} data-testid={`theme-${option.value}`} htmlFor={`${id}-${option.value}`}>
            <Preview theme={option.value} />
            <span className="qm-theme-card-foot">
              <RadixRadio.Item className="qm-radio qm-focus" value={option.value} id={`${id}-${option.value}`} aria-label={option.label}>
                <RadixRadio.Indicator className="qm-radio-indicator" />
              </RadixRadio.Item>
              <span className="qm-theme-card-text">
                <span className="qm-theme-card-label">{option.label}</span>
                <span className="qm-theme-card-caption">{caption}</span>
              </span>
            </span>
          </label>
        );
      })}
    </RadixRadio.Root>
  );
}
