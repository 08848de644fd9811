// The connection status every window reports, by kind.

export type DaemonStatus =
  | { kind: 'connected'; daemon_version: string; channel: string | null; transport: 'ws'; build_id: string | null }
  | { kind: 'disconnected'; reason: string }
  | {
      kind: 'incompatible-version';
      client_version: string;
      supported_min: string;
      supported_max: string;
      daemon_version: string | null;
    };

export const disconnectReasons = {
  starting: 'starting',
  daemonNotRunning: 'daemon not running',
  updateRestart: 'Finishing update — restarting the background service…',
  connectionLost: 'connection lost',
} as const;
