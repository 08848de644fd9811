import { Button, Link, PageHeader, TOAST_READING_MS, useToast } from '../../kit';
import { useDaemon } from '../../app/daemon-seam';
import { restartOnboarding } from '../../app/onboarding-gate';
import { MAKER_SITE, MAKER_SUPPORT_SITE, hostCall, isDesktopShell, openExternal, useAppVersion } from '../../app/shell-env';
import { manualUpdateCheck } from './update-check-seam';
import './about.css';

export function AboutPage() {
  const daemon = useDaemon();
  const toast = useToast();
  const version = useAppVersion();
  const connected = daemon.status?.kind === 'connected' ? daemon.status : null;

  const setUpAgain = async () => {
    try {
      // A preview has no setup to reset; the gate opens the setup in place when it is mounted.
      if (isDesktopShell()) {
        await hostCall('set_onboarding_complete', { complete: false }, null);
        if (await restartOnboarding()) return;
      }
      window.location.reload();
    } catch {
      toast.enqueueToast('Couldn’t restart setup. Try again.', {
        status: 'error',
        closable: true,
        duration: TOAST_READING_MS,
      });
    }
  };

  return (
    <div className="qm-page qm-about">
      <PageHeader title="Quillmoor Corvane" subtitle="The desktop hub for your Quillmoor devices." />
      <dl className="qm-about-rows">
        <div className="qm-about-row">
          <dt>VERSION</dt>
          <dd data-testid="about-version">{version ?? 'dev'}</dd>
        </div>
        <div className="qm-about-row">
          <dt>BACKGROUND SERVICE</dt>
          <dd>{connected ? connected.daemon_version : 'not connected'}</dd>
        </div>
        {connected?.channel && (
          <div className="qm-about-row">
            <dt>UPDATE CHANNEL</dt>
            <dd>{connected.channel}</dd>
          </div>
        )}
      </dl>
      <div className="qm-about-actions">
        <Button variant="outlined" colour="secondary" width="lg" onClick={() => void manualUpdateCheck()}>
          Check for Updates…
        </Button>
        {daemon.tallowmereKnown === true && (
          <Button variant="outlined" colour="secondary" width="lg" onClick={() => void setUpAgain()}>
            Set up Tallowmere again…
          </Button>
        )}
      </div>
      <div className="qm-about-links">
        <Link variant="subtle" asButton onClick={() => void openExternal(MAKER_SITE)}>
          Quillmoor website
        </Link>
        <Link variant="subtle" asButton onClick={() => void openExternal(MAKER_SUPPORT_SITE)}>
          Support
        </Link>
      </div>
    </div>
  );
}
