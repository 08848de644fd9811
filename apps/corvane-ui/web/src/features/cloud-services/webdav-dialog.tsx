// "Connect WebDAV": a server URL (https only), a user name and an app password.
import { useEffect, useState } from 'react';
import { Button, Dialog, InputField } from '../../kit';
import { cloudErrorText } from '../../cloud/error-text';
import { isRecord } from '../../cloud/errors';

export const WEBDAV_MESSAGES: Record<string, string> = {
  invalid_base_url: "Enter a valid https:// server URL (plain http, local, and private addresses aren't allowed).",
  server_unreachable: "Couldn't reach the server. Check the URL and that the server is online.",
  server_redirected: 'The server redirected the request. Use the canonical WebDAV URL (for Nextcloud: Settings → Files → WebDAV).',
  invalid_credentials: 'The server rejected the username or password. For Nextcloud/ownCloud, use an app password.',
  forbidden: 'The server refused access to that folder. Check the folder permissions for this account.',
  folder_not_found: "That folder doesn't exist on the server. Create it first, or point the URL at an existing folder.",
  not_a_webdav_server: "That URL doesn't answer as a WebDAV server. For Nextcloud, copy the WebDAV URL from Settings → Files.",
};

export function webdavFailureText(error: unknown): string {
  const body = isRecord(error) && isRecord((error as { body?: unknown }).body) ? ((error as { body: Record<string, unknown> }).body) : null;
  const code = body && typeof body['code'] === 'string' ? body['code'] : null;
  if (code !== null && Object.hasOwn(WEBDAV_MESSAGES, code)) return WEBDAV_MESSAGES[code]!;
  return cloudErrorText(error, { fallback: "Couldn't connect the WebDAV server." }) ?? "Couldn't connect the WebDAV server.";
}

export const webdavReady = (url: string, username: string, password: string) => url.trim().startsWith('https://') && username.trim() !== '' && password !== '';

export interface WebDavClient {
  connectWebDav(record: { base_url: string; username: string; password: string }): Promise<unknown>;
}

export function WebDavDialog({ open, client, onClose, onConnected }: { open: boolean; client: WebDavClient; onClose(): void; onConnected(connectedAs: string): void }) {
  const [url, setUrl] = useState('');
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!open) setError(null);
  }, [open]);

  const submit = async () => {
    if (!webdavReady(url, username, password) || busy) return;
    setBusy(true);
    setError(null);
    try {
      const answer = await client.connectWebDav({ base_url: url.trim(), username: username.trim(), password });
      const connectedAs = isRecord(answer) && typeof answer['connected_as'] === 'string' ? answer['connected_as'] : username.trim();
      setPassword('');
      onConnected(connectedAs);
    } catch (e) {
      setError(webdavFailureText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog
      open={open}
      onOpenChange={(o) => {
        if (!o && !busy) onClose();
      }}
      title="Connect WebDAV"
      description="Sync drafts to your own Nextcloud, ownCloud, or any WebDAV server. Sendrel uploads into the folder the URL points at."
      footer={
        <>
          <Button variant="outlined" colour="secondary" onClick={onClose} disabled={busy}>
            Cancel
          </Button>
          <Button type="submit" form="qm-webdav-form" disabled={!webdavReady(url, username, password)} loading={busy}>
            Connect
          </Button>
        </>
      }
    >
      <button type="button" className="qm-webdav-close qm-press" aria-label="Close WebDAV dialog" onClick={onClose} disabled={busy}>
        ×
      </button>
      <form
        id="qm-webdav-form"
        className="qm-webdav-form"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <InputField
          label="Server URL"
          name="base_url"
          type="url"
          autoFocus
          value={url}
          placeholder="https://cloud.example.com/remote.php/dav/files/ada/Sendrel"
          hint="https:// only. For Nextcloud, copy the WebDAV URL from Settings → Files."
          onChange={(e) => setUrl(e.target.value)}
        />
        <InputField label="Username" name="username" autoComplete="username" value={username} onChange={(e) => setUsername(e.target.value)} />
        <InputField
          label="App password"
          name="password"
          type="password"
          autoComplete="current-password"
          value={password}
          hint="Use a dedicated app password (Nextcloud: Settings → Security), not your account password."
          onChange={(e) => setPassword(e.target.value)}
        />
        {error !== null && (
          <p className="qm-webdav-error" role="alert">
            {error}
          </p>
        )}
      </form>
    </Dialog>
  );
}
