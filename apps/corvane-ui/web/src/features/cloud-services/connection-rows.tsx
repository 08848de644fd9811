// One row per service in "Cloud Connections": who it is connected as, the last sync, the actions,
// and the first thing that needs the user.
import { useState } from 'react';
import { openExternal } from '../../app/shell-env';
import { Button, ConfirmDialog } from '../../kit';
import { guidanceFor, type Connection, type Connections, type Service } from './services';

export interface RowActions {
  busy: ReadonlySet<string>;
  connect(service: Service): void;
  disconnect(service: Service): void;
  forceResync(service: Service): void;
  removeAll(service: Service): void;
}

const syncedAt = (iso: string | null | undefined) => {
  if (!iso) return 'Not synced';
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? iso : d.toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'medium' });
};

function RemoveAllButton({ service, actions }: { service: Service; actions: RowActions }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      {/* The name is the visible text (speech input says what it sees); the longer label is its tooltip. */}
      <Button variant="outlined" colour="secondary" width="auto" title={`Remove all ${service.label} sync configurations`} disabled={actions.busy.has(service.code)} onClick={() => setOpen(true)}>
        Remove All Syncs
      </Button>
      <ConfirmDialog
        isOpen={open}
        title={`Remove ${service.label} Syncing`}
        body={
          <>
            <p>
              Are you sure you want to delete all syncing configurations to <b>{service.label}</b>?
            </p>
            <p>
              This will remove any draft settings or folder settings that are set to sync to {service.label}. Only broken sync settings will be removed, drafts will remain on Sendrel and {service.label}.
            </p>
          </>
        }
        confirmText="Confirm"
        onConfirm={() => {
          setOpen(false);
          actions.removeAll(service);
        }}
        onCancel={() => setOpen(false)}
      />
    </>
  );
}

function DisconnectButton({ service, actions }: { service: Service; actions: RowActions }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button variant="outlined" colour="secondary" width="auto" aria-label={`Disconnect ${service.label}`} disabled={actions.busy.has(service.code)} onClick={() => setOpen(true)}>
        Disconnect
      </Button>
      <ConfirmDialog
        isOpen={open}
        title={`Disconnect ${service.label}`}
        body={
          <p>
            Are you sure you want to disconnect <b>{service.label}</b>?
          </p>
        }
        confirmText="Disconnect"
        onConfirm={() => {
          setOpen(false);
          actions.disconnect(service);
        }}
        onCancel={() => setOpen(false)}
      />
    </>
  );
}

export function ConnectionRow({ service, list, directConnect, actions }: { service: Service; list: Connections; directConnect: boolean; actions: RowActions }) {
  const connection: Connection | undefined = list.connections.find((c) => c.service === service.code);
  const paused = list.reconnect_required.includes(service.code) && !connection;
  const needing = connection?.sync_details?.last_errors.find((e) => e.requires_action_from_user) ?? null;
  const guidance = !paused && needing ? guidanceFor(needing.code, service) : null;
  const busy = actions.busy.has(service.code);
  const headingId = `qm-cloud-row-${service.code}`;
  return (
    <section className="qm-cloud-row" aria-labelledby={headingId}>
      <div className="qm-cloud-row__head">
        <span className="qm-cloud-icon" data-service={service.code} aria-hidden="true">
          {service.label[0]}
        </span>
        <h2 id={headingId} className="qm-cloud-row__title">
          {service.label}
        </h2>
      </div>
      {connection?.connected_as && (
        <p className="qm-cloud-row__line">
          Connected as: <b>{connection.connected_as}</b>
        </p>
      )}
      {service.code === 'webdav' && !connection && <p className="qm-cloud-row__line">Sync drafts to your own Nextcloud, ownCloud, or any WebDAV server.</p>}
      <p className="qm-cloud-row__line">Last synced date: {syncedAt(connection?.sync_details?.last_sync_at)}</p>
      <div className="qm-cloud-row__actions">
        {connection ? (
          <>
            <Button variant="outlined" colour="secondary" width="auto" aria-label={`Force re-sync ${service.label}`} loading={busy} onClick={() => actions.forceResync(service)}>
              Force re-sync
            </Button>
            {(guidance === null || guidance.disconnect) && <DisconnectButton service={service} actions={actions} />}
          </>
        ) : (
          directConnect &&
          !paused && (
            <Button width="auto" aria-label={`Connect ${service.label}`} loading={busy} onClick={() => actions.connect(service)}>
              Connect
            </Button>
          )
        )}
      </div>
      {paused && (
        <div className="qm-cloud-row__error" role="group" aria-label={`${service.label} needs attention`}>
          <p>Reconnect required. Syncing to {service.label} is paused.</p>
          <div className="qm-cloud-row__actions">
            <Button width="auto" aria-label={`Reconnect ${service.label}`} loading={busy} onClick={() => actions.connect(service)}>
              Reconnect
            </Button>
            <RemoveAllButton service={service} actions={actions} />
          </div>
        </div>
      )}
      {guidance && (
        <div className="qm-cloud-row__error" role="group" aria-label={`${service.label} needs attention`}>
          <p>{guidance.text}</p>
          <div className="qm-cloud-row__actions">
            {guidance.reconnect && (
              <Button width="auto" aria-label={`Reconnect ${service.label}`} loading={busy} onClick={() => actions.connect(service)}>
                Reconnect
              </Button>
            )}
            {guidance.remove && <RemoveAllButton service={service} actions={actions} />}
            {guidance.goTo && (
              <a
                className="qm-cloud-link"
                href={guidance.goTo.url}
                onClick={(e) => {
                  e.preventDefault();
                  void openExternal(guidance.goTo!.url);
                }}
              >
                {guidance.goTo.label}
              </a>
            )}
          </div>
        </div>
      )}
    </section>
  );
}
