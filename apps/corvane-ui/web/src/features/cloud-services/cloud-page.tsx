// "/account/cloud": where drafts are copied (Simple or Advanced), the connections to the outside
// services with their recovery actions, and the recent sync activity.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { openExternal } from '../../app/shell-env';
import { restClient } from '../../cloud';
import { cloudErrorText } from '../../cloud/error-text';
import { isRecord } from '../../cloud/errors';
import { CLOUD_ORIGIN } from '../../cloud/origin';
import { WebRedirectError } from '../../cloud/web-redirect';
import { Alert, Button, ConfirmDialog, InputWithChips, RadioGroup, SelectField, Skeleton, useToast, type ToastApi } from '../../kit';
import { AccountPagesFrame, AccountSectionBlock } from '../account/account-frame';
import type { ActivityItem } from './activity';
import { ActivityList } from './activity-list';
import { ConnectionRow, type RowActions } from './connection-rows';
import { connectionsOf, FORMAT_LABELS, listedServices, offeredTargets, serviceOf, type Connections, type FormatCode, type Service } from './services';
import { createSettingsWriter, type SettingsRecord, type SettingsWriter, type WriteOutcome } from './settings-writer';
import { useActivity, useConnections, useKeptCurrent } from './use-cloud-lists';
import { WebDavDialog } from './webdav-dialog';
import './cloud-services.css';

type Client = typeof restClient;
type Target = { service: string; format: string | null } | null;
const FOLDERS = [
  ['a', 'Folder A'],
  ['b', 'Folder B'],
  ['c', 'Folder C'],
] as const;

const targetOf = (v: unknown): Target => (isRecord(v) && typeof v['service'] === 'string' ? { service: v['service'], format: typeof v['format'] === 'string' ? v['format'] : null } : null);
const withDefault = (service: Service): Target => ({ service: service.code, format: service.defaultFormat });

function failureToast(toast: ToastApi, error: unknown, fallback: string, duration?: number) {
  const text = cloudErrorText(error, { fallback });
  if (text !== null) toast.enqueueToast(text, { status: 'error', closable: true, ...(duration ? { duration } : {}) });
}

function tellOutcome(toast: ToastApi, outcome: WriteOutcome, receipt: boolean) {
  if (outcome.ok) {
    if (receipt && outcome.newest) toast.enqueueToast('Cloud settings saved.', { status: 'success', closable: true, duration: 3000 });
    return;
  }
  const status = (outcome.error as { status?: unknown } | undefined)?.status;
  if (status === 404) toast.enqueueToast("Cloud settings aren't available right now. Nothing was changed.", { status: 'error', closable: true, duration: 6000 });
  else failureToast(toast, outcome.error, "Couldn't save settings.");
}

/** The page's address with `connect` set to the service and `cloud_connect` removed. */
export function connectReturnUrl(href: string, code: string): string {
  const url = new URL(href);
  url.searchParams.delete('cloud_connect');
  url.searchParams.set('connect', code);
  return url.href;
}

function SimpleSettings({ shown, list, save }: { shown: SettingsRecord; list: Connections; save(change: SettingsRecord, then?: Service): void }) {
  const chosen = targetOf(isRecord(shown['simple']) ? shown['simple'] : null);
  const chosenService = chosen ? serviceOf(chosen.service) : null;
  const offered = offeredTargets(list, 'simple', false);
  const [replacing, setReplacing] = useState<Service | null>(null);
  const pick = (service: Service) => {
    if (chosenService && chosenService.code !== service.code) setReplacing(service);
    else if (!chosenService) save({ simple: withDefault(service) }, service);
  };
  return (
    <div className="qm-cloud-simple">
      <div className="qm-cloud-field">
        <span className="qm-cloud-field__label">Sync all folders to</span>
        <InputWithChips
          values={chosenService ? [chosenService.code] : []}
          labels={(code) => serviceOf(code).label}
          remove={() => save({ simple: { service: null, format: null } })}
          commit={(text) => {
            const needle = text.trim().toLowerCase();
            const match = offered.find((s) => s.label.toLowerCase().includes(needle) || s.code.includes(needle));
            if (match) pick(match);
          }}
          placeholder="a selected service"
          ariaLabel="Filter cloud-sync services"
        />
      </div>
      <div className="qm-cloud-targets">
        {offered
          .filter((s) => s.code !== chosenService?.code)
          .map((s) => (
            <Button key={s.code} variant="outlined" colour="secondary" width="auto" aria-label={`Sync all folders to ${s.label}`} onClick={() => pick(s)}>
              {s.label}
            </Button>
          ))}
      </div>
      {chosenService && chosenService.formats.length > 0 && (
        <SelectField
          label="Sync all drafts as"
          value={chosen?.format ?? ''}
          options={chosenService.formats.map((f) => ({ value: f, label: FORMAT_LABELS[f] }))}
          onValueChange={(format) => save({ simple: { service: chosenService.code, format } })}
        />
      )}
      <ConfirmDialog
        isOpen={replacing !== null}
        title="Replace the selected service?"
        body={<p>Previously selected service will be replaced. Do you want to continue?</p>}
        confirmText="Continue"
        onConfirm={() => {
          const service = replacing!;
          setReplacing(null);
          save({ simple: withDefault(service) }, service);
        }}
        onCancel={() => setReplacing(null)}
      />
    </div>
  );
}

function AdvancedSettings({ shown, list, busy, save }: { shown: SettingsRecord; list: Connections; busy: boolean; save(change: SettingsRecord, then?: Service): void }) {
  const advanced = isRecord(shown['advanced']) ? shown['advanced'] : {};
  const folders = FOLDERS.map(([key]) => targetOf(advanced[key]));
  const offered = offeredTargets(list, 'advanced', folders.some((f) => f?.service === 'webdav'));
  const setFolder = (key: string, target: Target, then?: Service) => save({ advanced: { a: null, b: null, c: null, ...advanced, [key]: target } }, then);
  return (
    <div className="qm-cloud-advanced">
      {FOLDERS.map(([key, title], i) => {
        const target = folders[i]!;
        const service = target ? serviceOf(target.service) : null;
        return (
          <fieldset key={key} className="qm-cloud-folder" disabled={busy}>
            <legend>{title}</legend>
            <SelectField
              label="Sync to"
              value={target?.service ?? 'none'}
              disabled={busy}
              options={[{ value: 'none', label: 'None' }, ...offered.map((s) => ({ value: s.code, label: s.label }))]}
              onValueChange={(code) => {
                if (code === 'none') setFolder(key, null);
                else setFolder(key, withDefault(serviceOf(code)), serviceOf(code));
              }}
            />
            {service && service.formats.length > 0 && (
              <SelectField
                label="Format"
                value={target?.format ?? ''}
                disabled={busy}
                options={service.formats.map((f: FormatCode) => ({ value: f, label: FORMAT_LABELS[f] }))}
                onValueChange={(format) => setFolder(key, { service: service.code, format })}
              />
            )}
          </fieldset>
        );
      })}
    </div>
  );
}

function SettingsSection({ writer, list, connect, toast }: { writer: SettingsWriter; list: Connections; connect(service: Service): void; toast: ToastApi }) {
  const view = useSyncExternalStore(writer.subscribe, writer.view);
  const save = (change: SettingsRecord, then?: Service, receipt = false) => {
    void writer.submit(change).then((outcome) => {
      tellOutcome(toast, outcome, receipt);
      if (outcome.ok && then && !list.connections.some((c) => c.service === then.code)) connect(then);
    });
  };
  const mode = view.shown['currently_active'] === 'advanced' ? 'advanced' : 'simple';
  let body;
  if (view.load === 'loading') body = <p className="qm-cloud-muted">Loading cloud settings…</p>;
  else if (view.load === 'not-found') body = <p className="qm-cloud-muted">Cloud settings aren't available yet. You can still connect services below.</p>;
  else if (view.load === 'failed')
    body = (
      <Alert status="error" action={<Button variant="text" width="auto" onClick={() => void writer.load()}>Try again</Button>}>
        {cloudErrorText(view.loadError, { fallback: "Couldn't load cloud settings." }) ?? "Couldn't load cloud settings."}
      </Alert>
    );
  else
    body = (
      <>
        <RadioGroup
          label="How your drafts sync"
          value={mode}
          orientation="horizontal"
          options={[
            { value: 'simple', label: 'Simple' },
            { value: 'advanced', label: 'Advanced' },
          ]}
          onValueChange={(value) => save({ currently_active: value }, undefined, true)}
        />
        {view.unverified && !view.busy && (
          <p className="qm-cloud-muted">
            The latest values couldn't be re-read, so what's shown may be behind.{' '}
            <button type="button" className="qm-cloud-link-button" onClick={() => void writer.reread().catch((e: unknown) => failureToast(toast, e, "Couldn't re-read cloud settings."))}>
              Try again
            </button>
          </p>
        )}
        {mode === 'simple' ? <SimpleSettings shown={view.shown} list={list} save={save} /> : <AdvancedSettings shown={view.shown} list={list} busy={view.busy} save={save} />}
      </>
    );
  return (
    <AccountSectionBlock
      title="Cloud Settings"
      description={
        <>
          <span className="qm-cloud-para">Select Simple or Advanced to manage how your drafts are synced to 3rd party cloud services.</span>
          <span className="qm-cloud-para">Simple syncs all of your folders to one cloud service. Advanced lets you set the sync of each folder separately.</span>
          <span className="qm-cloud-para">Important Note: changes to sync settings apply to all new drafts and any existing drafts that are modified after the new sync settings are applied.</span>
          <span className="qm-cloud-para">
            Writing in Scrivener or Ulysses? See the{' '}
            <a
              className="qm-cloud-link"
              href={`${CLOUD_ORIGIN}/docs/writing-apps`}
              onClick={(e) => {
                e.preventDefault();
                void openExternal(`${CLOUD_ORIGIN}/docs/writing-apps`);
              }}
            >
              writing app recipes
            </a>{' '}
            for using Dropbox-synced drafts there.
          </span>
        </>
      }
    >
      {body}
    </AccountSectionBlock>
  );
}

export function CloudServicesBody({ client = restClient }: { client?: Client }) {
  const toast = useToast();
  const writer = useMemo(() => createSettingsWriter({ read: async () => (await client.getCloudSyncSettings()) as SettingsRecord | null, write: (record) => client.updateCloudSyncSettings(record) }), [client]);
  useEffect(() => () => writer.dispose(), [writer]);
  const settings = useSyncExternalStore(writer.subscribe, writer.view);
  const connections = useConnections(client);
  const activity = useActivity(client);
  const [first, setFirst] = useState<'loading' | 'ready' | 'failed'>('loading');
  const [busy, setBusy] = useState<ReadonlySet<string>>(() => new Set());
  const busyRef = useRef(busy);
  busyRef.current = busy;
  const resyncing = useRef(false);
  const [running, setRunning] = useState<ReadonlySet<string>>(() => new Set());
  const [webdavOpen, setWebdavOpen] = useState(false);

  const { setList } = connections;
  const loadAll = useCallback(async () => {
    setFirst('loading');
    const [answer] = await Promise.allSettled([client.getCloudConnections(), writer.load()]);
    if (answer.status === 'rejected') {
      console.error('[account] load failed:', answer.reason);
      setFirst('failed');
      return;
    }
    setList(connectionsOf(answer.value));
    setFirst('ready');
  }, [client, writer, setList]);
  useEffect(() => {
    void loadAll();
  }, [loadAll]);

  useKeptCurrent(() => void connections.reload(), () => busyRef.current.size > 0);
  useKeptCurrent(activity.reload, () => busyRef.current.size > 0);

  const mark = (key: string, on: boolean) =>
    setBusy((s) => {
      const next = new Set(s);
      if (on) next.add(key);
      else next.delete(key);
      return next;
    });
  const withBusy = async (service: Service, work: () => Promise<void>) => {
    mark(service.code, true);
    connections.setError(null);
    try {
      await work();
    } finally {
      mark(service.code, false);
    }
  };

  const connect = (service: Service) => {
    if (service.code === 'webdav') {
      setWebdavOpen(true);
      return;
    }
    void withBusy(service, async () => {
      try {
        await client.connectCloud(service.code, { return_url: connectReturnUrl(window.location.href, service.code) });
      } catch (error) {
        if (!(error instanceof WebRedirectError)) failureToast(toast, error, `Couldn't start the ${service.label} connection.`);
      }
    });
  };
  const forceResync = async (service: Service): Promise<boolean> => {
    if (resyncing.current) return false;
    resyncing.current = true;
    try {
      await client.forceResync(service.code);
      toast.enqueueToast(`Re-sync queued for ${service.label}.`, { status: 'success', closable: true, duration: 3000 });
      return true;
    } catch (error) {
      failureToast(toast, error, "Couldn't start the re-sync.");
      return false;
    } finally {
      resyncing.current = false;
    }
  };
  const rowActions: RowActions = {
    busy,
    connect,
    disconnect: (service) =>
      void withBusy(service, async () => {
        try {
          await client.disconnectCloud(service.code);
          await connections.reload();
        } catch (error) {
          failureToast(toast, error, "Couldn't disconnect the service.");
        }
      }),
    forceResync: (service) => void withBusy(service, async () => void (await forceResync(service))),
    removeAll: (service) =>
      void withBusy(service, async () => {
        try {
          await client.removeAllCloudSyncs(service.code);
          await connections.reload();
        } catch (error) {
          failureToast(toast, error, `Couldn't remove the ${service.label} sync configurations.`);
        }
      }),
  };
  const act = (item: ActivityItem, service: Service | null) => {
    const setRun = (on: boolean) =>
      setRunning((s) => {
        const next = new Set(s);
        if (on) next.add(item.id);
        else next.delete(item.id);
        return next;
      });
    const type = item.cta?.type;
    if (type === 'reconnect' && service) return connect(service);
    const slug = item.docSlug;
    let work: (() => Promise<void>) | null = null;
    if (type === 'resync' && service)
      work = async () => {
        if (await forceResync(service)) activity.reload();
      };
    else if (type === 'sync_doc' && slug !== null)
      work = async () => {
        try {
          await client.syncNowDocument(slug);
          toast.enqueueToast('Sync queued for the draft.', { status: 'success', closable: true, duration: 3000 });
          activity.reload();
        } catch (error) {
          failureToast(toast, error, "Couldn't start the sync.");
        }
      };
    if (!work) return;
    const run = work;
    setRun(true);
    // Like the rows' actions, the service is busy meanwhile (no reloads) and the list error is cleared.
    void (service ? withBusy(service, run) : run()).finally(() => setRun(false));
  };

  if (first === 'loading' && connections.list === null) return <Skeleton height={320} />;
  if (first === 'failed' && connections.list === null)
    return (
      <Alert status="error" action={<Button variant="text" width="auto" onClick={() => void loadAll()}>Retry</Button>}>
        Couldn’t load your cloud services from Sendrel.
      </Alert>
    );
  const list = connections.list ?? { connections: [], reconnect_required: [] };
  const settingsMissing = settings.load === 'not-found' || settings.load === 'failed';
  const services = listedServices(list, settingsMissing);
  return (
    <div className="qm-account-panel qm-cloud-page">
      <SettingsSection writer={writer} list={list} connect={connect} toast={toast} />
      <AccountSectionBlock title="Cloud Connections">
        {connections.error !== null && <Alert status="error">{connections.error}</Alert>}
        {services.length === 0 ? (
          <p className="qm-cloud-muted">You have no services connected.</p>
        ) : (
          services.map((s) => <ConnectionRow key={s.code} service={s} list={list} directConnect={settingsMissing} actions={rowActions} />)
        )}
        <WebDavDialog
          open={webdavOpen}
          client={client}
          onClose={() => setWebdavOpen(false)}
          onConnected={(connectedAs) => {
            toast.enqueueToast(`WebDAV connected as ${connectedAs}.`, { status: 'success', closable: true, duration: 3000 });
            setWebdavOpen(false);
            void connections.reload();
          }}
        />
      </AccountSectionBlock>
      <AccountSectionBlock title="Recent Activity">
        <ActivityList items={activity.items} list={list} older={activity.older} onShowOlder={activity.showOlder} actions={{ running, act }} />
      </AccountSectionBlock>
    </div>
  );
}

export function CloudPage() {
  return (
    <AccountPagesFrame active="cloud" title="Cloud Services">
      <CloudServicesBody />
    </AccountPagesFrame>
  );
}
