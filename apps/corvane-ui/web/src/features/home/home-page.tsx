import { Link } from '@tanstack/react-router';
import { Alert } from '../../kit';
import { useAccountView, useDaemon } from '../../app/daemon-seam';
import { outdatedDevice } from '../../app/outdated-devices';
import { TallowmerePreorder } from './tallowmere-preorder';
import './home.css';

export function HomePage() {
  const daemon = useDaemon();
  const account = useAccountView();
  const disconnected = daemon.status?.kind === 'disconnected';
  return (
    <div className="qm-page qm-home">
      <h1 className="qm-home-title">Welcome to Corvane.</h1>
      <p className="qm-home-lead">
        Corvane connects your Quillmoor to this computer: its drafts, settings and firmware updates over USB, and your
        writing stats from Sendrel.
      </p>
      {daemon.outdatedDevices.map((kind) => {
        const device = outdatedDevice(kind);
        return device ? (
          <Alert key={kind} status="warning">
            {device.text}
          </Alert>
        ) : null;
      })}
      <div className="qm-home-cards">
        <section className="qm-home-card" aria-labelledby="home-connect-title">
          <h2 id="home-connect-title">Connect your Quillmoor</h2>
          <p>
            {disconnected
              ? 'Corvane’s background service is still starting. Your Quillmoor appears under Devices once it connects.'
              : 'Plug it into this computer with a USB cable. Corvane connects to an Nimbo on firmware 2.0 or later, and to a Smart Hearthdeck or Marrowin on firmware 4.0 or later.'}
          </p>
          <Link to="/device/add" className="sendrel-link" data-variant="subtle">
            Add a device →
          </Link>
        </section>
        {account.signedIn ? (
          <section className="qm-home-card" aria-labelledby="home-sendrel-title">
            <h2 id="home-sendrel-title">Sendrel</h2>
            <p>
              {'Signed in'}
              {account.email ? ` as ${account.email}` : ''}
              {'. Your writing stats and the devices on your account are on the left, under Writing and Devices.'}
            </p>
            <Link to="/account/stats" className="sendrel-link" data-variant="subtle">
              Writing stats →
            </Link>
          </section>
        ) : (
          <section className="qm-home-card" aria-labelledby="home-sendrel-title">
            <h2 id="home-sendrel-title">Sign in to Sendrel</h2>
            <p>See your writing stats, and change your devices’ settings from this computer.</p>
            <Link to="/signin" className="sendrel-link" data-variant="subtle">
              Sign in →
            </Link>
          </section>
        )}
      </div>
      {daemon.tallowmereKnown === false && <TallowmerePreorder testId="home-tallowmere-preorder" />}
    </div>
  );
}
