// The preferences page: appearance, the typing-speed display, the typing-test chime, the
// system-wide shortcuts, the crash-report choice and the update settings. Each section reads
// through its own client and shows its own loading, failure and retry state.
import { useContext, useEffect, useState } from 'react';
import type { ReactNode } from 'react';
import { PageHeader, SettingRow, Switch, useTheme } from '../../kit';
import { DaemonContext } from '../../app/daemon-seam';
import { apis, hotkeysApi, typingSpeedApi, typingTestSettingsApi } from '../../daemon';
import type { TelemetrySettings, TypingSpeedSettings, TypingTestSettings } from '../../daemon/settings-values';
import { manualUpdateCheck } from '../about/update-check-seam';
import { playChime } from '../typing-test/chime';
import { userAgentIsMac } from './accelerators';
import type { SettingsSource, SettingsStatus } from './settings-store';
import { ShortcutEditor, type ShortcutClient } from './shortcut-editor';
import { ThemeCards } from './theme-cards';
import { FailureNotice, Placeholder } from './section-states';
import { UpdateSection, hostUpdateClient, type UpdateClient } from './update-section';
import { useTelemetrySettings, useTypingSpeedSettings, useTypingTestSettings } from './use-settings';
import './preferences.css';

export type TelemetrySource = SettingsSource<TelemetrySettings> & { disclosure?: () => Promise<unknown> };

export interface PreferencesPageProps {
  typingTest?: SettingsSource<TypingTestSettings>;
  typingSpeed?: SettingsSource<TypingSpeedSettings>;
  telemetry?: TelemetrySource;
  updates?: UpdateClient;
  shortcuts?: ShortcutClient;
  menuBarAvailable?: boolean;
  tallowmereKnown?: boolean | null;
  onChime?: () => void;
}

function Section({ id, testId, title, children }: { id: string; testId: string; title: string; children?: ReactNode }) {
  return (
    <section className="qm-prefs-section" aria-labelledby={id} data-testid={testId}>
      <h2 className="qm-prefs-heading" id={id}>
        {title}
      </h2>
      {children}
    </section>
  );
}

/** The controls once the store is ready; its failure notice or a placeholder otherwise. */
function StoreBody<T>({
  value,
  status,
  retry,
  testId,
  rows,
  failure,
  children,
}: {
  value: T | null;
  status: SettingsStatus;
  retry: () => Promise<void>;
  testId: string;
  rows: number;
  failure: string;
  children: (value: T) => ReactNode;
}) {
  if (status === 'ready' && value !== null) return <>{children(value)}</>;
  if (status === 'failed') return <FailureNotice text={failure} onRetry={() => void retry()} />;
  return <Placeholder testId={`${testId}-loading`} rows={rows} />;
}

function SwitchRow({ title, caption, checked, onChange, testId }: { title: string; caption: string; checked: boolean; onChange: (on: boolean) => void; testId: string }) {
  return <SettingRow title={title} caption={caption} control={<Switch label={title} checked={checked} onCheckedChange={onChange} testId={testId} />} />;
}

function useSystemDark(): boolean {
  const query = typeof window !== 'undefined' && typeof window.matchMedia === 'function' ? window.matchMedia('(prefers-color-scheme: dark)') : null;
  const [dark, setDark] = useState(query?.matches ?? false);
  useEffect(() => {
    if (!query) return;
    const onChange = () => setDark(query.matches);
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, [query]);
  return dark;
}

function useDisclosure(source: TelemetrySource): string[] {
  const [entries, setEntries] = useState<string[]>([]);
  useEffect(() => {
    let live = true;
    source.disclosure?.().then(
      (answer) => {
        if (live && Array.isArray(answer)) setEntries(answer.filter((e): e is string => typeof e === 'string'));
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [source]);
  return entries;
}

export function PreferencesPage({
  typingTest = typingTestSettingsApi as SettingsSource<TypingTestSettings>,
  typingSpeed = typingSpeedApi as SettingsSource<TypingSpeedSettings>,
  telemetry = apis.telemetry as TelemetrySource,
  updates = hostUpdateClient,
  shortcuts = hotkeysApi,
  menuBarAvailable = userAgentIsMac(),
  tallowmereKnown,
  onChime = () => playChime(),
}: PreferencesPageProps) {
  const daemon = useContext(DaemonContext);
  const known = (tallowmereKnown !== undefined ? tallowmereKnown : daemon ? daemon.tallowmereKnown : true) === true;
  const { preference, setPreference } = useTheme();
  const systemDark = useSystemDark();
  const speed = useTypingSpeedSettings(typingSpeed);
  const test = useTypingTestSettings(typingTest);
  const privacy = useTelemetrySettings(telemetry);
  const disclosure = useDisclosure(telemetry);

  return (
    <div className="qm-page qm-prefs">
      <PageHeader
        title="Preferences"
        subtitle="How Corvane looks and behaves on this computer. When you’re signed in, your crash-report choice follows your Sendrel account; everything else here stays on this computer."
      />
      <Section id="preferences-appearance" testId="appearance" title="APPEARANCE">
        <p className="qm-prefs-caption">
          {known ? 'Light, dark, or match the system. The typing-speed dial uses a black face in dark mode.' : 'Light, dark, or match the system.'}
        </p>
        <ThemeCards value={preference} systemDark={systemDark} onChange={setPreference} />
      </Section>
      {known && (
        <Section id="preferences-typing-speed" testId="typing-speed" title="TYPING SPEED">
          <p className="qm-prefs-caption">Live words per minute from your Tallowmere’s key presses. Typing on other keyboards is not counted.</p>
          <StoreBody {...speed} value={speed.settings} testId="typing-speed" rows={menuBarAvailable ? 2 : 1} failure="Couldn’t read your typing-speed settings.">
            {(settings) => (
              <>
                <SwitchRow
                  title="Floating dial window"
                  caption="A draggable always-on-top dial. Also available from the tray menu."
                  checked={settings.widget}
                  onChange={(widget) => void speed.update({ widget })}
                  testId="typing-speed-widget"
                />
                {menuBarAvailable && (
                  <SwitchRow
                    title="Reading in the menu bar"
                    caption="Shows “58 wpm” beside the Corvane icon while you type; clears when you stop."
                    checked={settings.menu_bar}
                    onChange={(menu_bar) => void speed.update({ menu_bar })}
                    testId="typing-speed-menu-bar"
                  />
                )}
              </>
            )}
          </StoreBody>
        </Section>
      )}
      <Section id="preferences-sounds" testId="sounds" title="SOUNDS">
        <StoreBody {...test} value={test.settings} testId="sounds" rows={1} failure="Couldn’t read your sound settings.">
          {(settings) => (
            <SwitchRow
              title="Typing test chime"
              caption="Plays a two-note chime when the clock runs out."
              checked={settings.chime}
              onChange={(chime) => {
                if (chime) onChime();
                void test.update({ chime });
              }}
              testId="typing-test-chime"
            />
          )}
        </StoreBody>
      </Section>
      <Section id="preferences-shortcuts" testId="shortcuts" title="KEYBOARD SHORTCUTS">
        <ShortcutEditor client={shortcuts} mac={menuBarAvailable} />
      </Section>
      <Section id="preferences-privacy" testId="privacy" title="PRIVACY">
        <p className="qm-prefs-caption">Nothing Corvane sends identifies you or your writing.</p>
        <StoreBody {...privacy} testId="privacy" rows={1} failure="Couldn’t read your crash-report choice.">
          {(settings) => (
            <SwitchRow
              title="Send anonymous crash reports"
              caption="When Corvane crashes, sends the stack trace, your OS version, the Corvane version and an anonymous install ID. Never file paths, keystrokes, or what you write."
              checked={settings.crash_reports}
              onChange={(crash_reports) => void privacy.update({ crash_reports })}
              testId="privacy-crash-reports"
            />
          )}
        </StoreBody>
        {disclosure.length > 0 && (
          <div className="qm-prefs-disclosure">
            <p className="qm-prefs-caption">What a crash report contains:</p>
            <ul>
              {disclosure.map((entry) => (
                <li key={entry}>{entry}</li>
              ))}
            </ul>
          </div>
        )}
      </Section>
      <Section id="preferences-updates" testId="updates" title="UPDATES">
        <UpdateSection client={updates} onCheck={() => void manualUpdateCheck()} />
      </Section>
    </div>
  );
}
