// The "/focus" route: the focus-shortcut card (macOS only) and the profile panel.
import { PageHeader } from '../../kit';
import { useDaemon } from '../../app/daemon-seam';
import { FocusPanel, type FocusApis } from './focus-panel';
import { FocusShortcutCard } from './focus-shortcut-card';
import './focus.css';

export function FocusPage() {
  const { status, apis, connectEpoch } = useDaemon();
  return (
    <div className="qm-page focus-page">
      <PageHeader
        title="Focus"
        subtitle="Combine Do-Not-Disturb, a timer, a wordometer reset, and app launches into a profile. The Tallowmere DND key toggles the active profile."
      />
      <FocusShortcutCard hideWhenInstalled />
      {status?.kind === 'connected' ? (
        <FocusPanel apis={apis as unknown as FocusApis} connectEpoch={connectEpoch} />
      ) : (
        <div className="focus-offline">
          <h2>Focus profiles are managed by Corvane’s background service</h2>
          <p>Profiles appear when Corvane reconnects.</p>
        </div>
      )}
    </div>
  );
}
