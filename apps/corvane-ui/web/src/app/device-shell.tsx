// The frame around the pages of the main window. Header, banners and the device rail come with
// the shell layout; until then the pages sit in the plain content column.
import { Outlet } from '@tanstack/react-router';
import './device-shell.css';

export function DeviceShell() {
  return (
    <main className="qm-shell-content">
      <Outlet />
    </main>
  );
}
