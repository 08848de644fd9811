// The sections of the connected-device page below its drawing: pairing, the USB-drive switch,
// the display settings and the device configuration.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useDaemon, type DeviceRecord } from '../../app/daemon-seam';
import { layoutLabel } from '../devices/device-languages';
import { Alert, Button, errorMessage, errorToastText, Switch, useToast } from '../../kit';
import {
  pairBeginNotice,
  pairingCard,
  pairingEndNotice,
  refusalText,
  sleepTimeoutToSend,
  timezoneOptions,
  usbOutcomeNotice,
  type LiveState,
  type Notice,
} from './device-live-texts';
import { holdRepeat, LatestWriter } from './latest-writer';
import type { DeviceConfigApi } from './use-device-config';

export function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="qm-live-section" aria-label={title}>
      <h2 className="qm-live-section-title">{title}</h2>
      {children}
    </section>
  );
}

function Row({ label, caption, children, dimmed }: { label: string; caption?: string; children: ReactNode; dimmed?: boolean }) {
  return (
    <div className={`qm-live-row${dimmed ? ' qm-live-dimmed' : ''}`}>
      <div className="qm-live-row-label">
        <span>{label}</span>
        {caption && <span className="qm-live-caption">{caption}</span>}
      </div>
      <div className="qm-live-row-control">{children}</div>
    </div>
  );
}

export function useNotify() {
  const toast = useToast();
  return (notice: Notice) => {
    if (notice) toast.enqueueToast(notice.text, { status: notice.status, duration: 8000, closable: true });
  };
}

export function PairingSection({ device, live, label }: { device: DeviceRecord; live: LiveState | null; label: string }) {
  const { apis } = useDaemon();
  const notify = useNotify();
  const pairing = device['pairing'];
  const previous = useRef(pairing);
  const cancelled = useRef(false);
  useEffect(() => {
    const before = previous.current;
    previous.current = pairing;
    notify(pairingEndNotice(before, pairing, cancelled.current, label));
    if (before === 'pairing' && pairing !== 'pairing') cancelled.current = false;
  });
  const card = pairingCard(pairing, live, label);
  const begin = () => {
    cancelled.current = false;
    apis.devices.pairBegin(device.device_id).then(
      (answer: unknown) => notify(pairBeginNotice((answer as { status?: unknown } | null)?.status, label)),
      (e: unknown) => notify({ status: 'error', text: errorToastText('Couldn’t start pairing', e) }),
    );
  };
  const forget = () =>
    apis.devices.bondForget(device.device_id).then(
      () => notify({ status: 'success', text: `Pairing with the ${label} removed from this computer.` }),
      (e: unknown) => notify({ status: 'error', text: errorToastText(`Couldn’t forget the ${label}`, e) }),
    );
  const cancel = () => {
    cancelled.current = true;
    apis.devices.pairCancel(device.device_id).catch(() => {});
  };
  const buttons = { cancel: ['Cancel', cancel], forget: ['Forget', forget], pair: ['Pair with this computer', begin], repair: ['Re-pair', begin] } as const;
  return (
    <Section title="PAIRING">
      <p className="qm-live-strong">{card.title}</p>
      <p className="qm-live-caption">{card.body}</p>
      <div className="qm-live-actions">
        {card.actions.map((a) => (
          <Button key={a} variant="outlined" onClick={buttons[a][1]}>
            {buttons[a][0]}
          </Button>
        ))}
      </div>
    </Section>
  );
}

interface UsbValue {
  shown: boolean;
  removal_failed: boolean;
}

/** The device's USB-drive switch as it reports it; null before the first value. */
export function useUsbDrive(deviceId: string, enabled: boolean) {
  const { apis } = useDaemon();
  const [value, setValue] = useState<UsbValue | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    setValue(null);
    setError(null);
    if (!enabled) return;
    let current = true;
    let teardown: (() => Promise<void>) | null = null;
    apis.usbDrive
      .subscribe(deviceId, (event: unknown) => {
        const v = (event as { value?: Record<string, unknown> } | null)?.value;
        if (!current || !v || v['device_id'] !== deviceId) return;
        setValue({ shown: v['shown'] === true, removal_failed: v['removal_failed'] === true });
      })
      .then(
        (t: () => Promise<void>) => {
          if (current) teardown = t;
          else void t().catch(() => {});
        },
        (e: unknown) => {
          if (current) setError(errorMessage(e));
        },
      );
    return () => {
      current = false;
      void teardown?.().catch(() => {});
    };
  }, [apis, deviceId, enabled, attempt]);
  return { value, error, retry: () => setAttempt((n) => n + 1) };
}

export function UsbDriveSection({
  device,
  label,
  usb,
}: {
  device: DeviceRecord;
  label: string;
  usb: ReturnType<typeof useUsbDrive>;
}) {
  const { apis } = useDaemon();
  const notify = useNotify();
  const [pending, setPending] = useState<boolean | null>(null);
  const change = (shown: boolean) => {
    setPending(shown);
    apis.usbDrive.set(device.device_id, shown).then(
      (answer: unknown) => {
        setPending(null);
        notify(usbOutcomeNotice((answer as { outcome?: unknown } | null)?.outcome, label));
      },
      (e: unknown) => {
        setPending(null);
        notify({ status: 'error', text: errorToastText('Couldn’t change whether it shows as a USB drive', e) });
      },
    );
  };
  let body: ReactNode;
  if (usb.error !== null) {
    body = (
      <Alert status="error" action={<Button variant="text" onClick={usb.retry}>Retry</Button>}>
        {`Couldn’t read whether your ${label} shows as a USB drive. ${usb.error}`}
      </Alert>
    );
  } else if (usb.value === null) {
    body = <div className="qm-live-loading" aria-busy="true" />;
  } else {
    const stuck = usb.value.removal_failed && !usb.value.shown && pending === null && device['mode'] === 'mass-storage';
    body = (
      <>
        <Row
          label="Show as a USB drive"
          caption={`Lets you open your ${label}’s files on this computer, like a USB stick. While they’re open, Corvane can’t show your drafts or change settings.`}
        >
          <Switch label="Show as a USB drive" checked={pending ?? usb.value.shown} disabled={pending !== null} onCheckedChange={change} />
        </Row>
        {stuck && (
          <Alert status="warning" action={<Button variant="text" onClick={() => change(false)}>Try again</Button>}>
            {`Corvane couldn’t remove your ${label}’s drive. Close anything open on it, then try again.`}
          </Alert>
        )}
      </>
    );
  }
  return <Section title="USB DRIVE">{body}</Section>;
}

type Settings = Record<string, unknown> & { backlight_enabled?: boolean; backlight_brightness?: number };

const LIMIT_TOASTS: ReadonlyArray<[string, string, string]> = [
  ['backlight_brightness', 'backlight_enabled', 'Brightness set to'],
  ['kbd_backlight_brightness', 'kbd_backlight_enabled', 'Keyboard brightness set to'],
];

/** The info toasts of brightness values the device stored lower than sent, its switch agreeing. */
export function limitNotices(sent: Settings, stored: Settings): Notice[] {
  return LIMIT_TOASTS.filter(
    ([level, on]) => typeof stored[level] === 'number' && stored[level] !== sent[level] && stored[on] === sent[on],
  ).map(([level, , words]) => ({ status: 'info' as const, text: `${words} ${String(stored[level])}, the device’s limit.` }));
}

function Stepper({ label, value, disabled, dimmed, onStep }: { label: string; value: number; disabled: boolean; dimmed: boolean; onStep(delta: number): void }) {
  const stop = useRef<(() => void) | null>(null);
  const release = () => {
    stop.current?.();
    stop.current = null;
  };
  useEffect(() => release, []);
  const hold = (delta: number) => () => {
    release();
    stop.current = holdRepeat(() => onStep(delta));
  };
  return (
    <div className={`qm-live-stepper${dimmed ? ' qm-live-dimmed' : ''}`} role="group" aria-label={label}>
      <button type="button" aria-label={`Less ${label.toLowerCase()}`} disabled={disabled || value <= 0} onPointerDown={hold(-1)} onPointerUp={release} onPointerLeave={release}>
        −
      </button>
      <span className="qm-live-stepper-value" aria-live="polite">
        {value}
      </span>
      <button type="button" aria-label={`More ${label.toLowerCase()}`} disabled={disabled} onPointerDown={hold(1)} onPointerUp={release} onPointerLeave={release}>
        +
      </button>
    </div>
  );
}

export function SettingsSection({ deviceId, lockout }: { deviceId: string; lockout: string | null }) {
  const { apis } = useDaemon();
  const notify = useNotify();
  const [settings, setSettings] = useState<Settings | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [sending, setSending] = useState<ReadonlySet<string>>(new Set());
  const [reads, setReads] = useState(0);
  const latest = useRef<Settings | null>(null);
  const writer = useRef<LatestWriter<Settings, unknown> | null>(null);

  useEffect(() => {
    let current = true;
    apis.devices.deviceSettingsGet(deviceId).then(
      (answer: unknown) => {
        if (!current) return;
        const s = (answer as { settings?: Settings } | null)?.settings ?? null;
        latest.current = s;
        setSettings(s);
        setError(null);
      },
      (e: unknown) => current && setError(errorMessage(e)),
    );
    const w = new LatestWriter<Settings, unknown>(
      (s) => apis.devices.deviceSettingsSet(deviceId, s),
      (sent, answer) => {
        const stored = (answer as { settings?: Settings } | null)?.settings;
        if (latest.current === sent && stored) {
          latest.current = stored;
          setSettings(stored);
          setSending(new Set());
        }
        if (stored) limitNotices(sent, stored).forEach(notify);
      },
      (_sent, e) => {
        setSending(new Set());
        setError(errorMessage(e));
        setReads((n) => n + 1);
      },
    );
    writer.current = w;
    return () => {
      current = false;
      w.close();
    };
    // notify is a fresh function each render; the writer keeps the first
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [apis, deviceId, reads]);

  const change = (patch: Settings) => {
    const base = latest.current;
    if (!base) return;
    const next = { ...base, ...patch };
    latest.current = next;
    setSettings(next);
    setSending((s) => new Set([...s, ...Object.keys(patch)]));
    writer.current?.write(next);
  };

  // A held stepper steps from the newest record, not the one its render closed over.
  const step = (key: string, delta: number) => {
    const now = latest.current?.[key];
    const from = typeof now === 'number' ? now : 0;
    if (from + delta >= 0) change({ [key]: from + delta });
  };

  let body: ReactNode;
  if (settings === null) body = error ? <Alert status="error">{error}</Alert> : <div className="qm-live-loading" aria-busy="true" />;
  else {
    const off = lockout !== null;
    const level = (key: string) => (typeof settings[key] === 'number' ? (settings[key] as number) : 0);
    const sendingNote = (key: string) => (sending.has(key) ? <span className="qm-live-caption">Sending…</span> : null);
    const lights: Array<[string, string, string, string]> = [['Backlight', 'Brightness', 'backlight_enabled', 'backlight_brightness']];
    if (settings['kbd_backlight_enabled'] !== undefined) lights.push(['Keyboard backlight', 'Keyboard brightness', 'kbd_backlight_enabled', 'kbd_backlight_brightness']);
    body = (
      <>
        {lockout && <p className="qm-live-lockout">{lockout}</p>}
        {error && <Alert status="error">{error}</Alert>}
        {lights.map(([switchLabel, stepLabel, on, key]) => (
          <div key={key}>
            <Row label={switchLabel} dimmed={off}>
              {sendingNote(on)}
              <Switch label={switchLabel} checked={settings[on] === true} disabled={off} onCheckedChange={(v) => change({ [on]: v })} />
            </Row>
            <Row label={stepLabel} dimmed={off}>
              {sendingNote(key)}
              <Stepper
                label={stepLabel}
                value={level(key)}
                disabled={off}
                dimmed={settings[on] !== true}
                onStep={(d) => step(key, d)}
              />
            </Row>
          </div>
        ))}
      </>
    );
  }
  return <Section title="SETTINGS">{body}</Section>;
}

function MinutesField({ label, value, disabled, onCommit }: { label: string; value: number | null; disabled: boolean; onCommit(text: string): void }) {
  const [text, setText] = useState(value === null ? '' : String(value));
  useEffect(() => setText(value === null ? '' : String(value)), [value]);
  const commit = () => {
    const send = sleepTimeoutToSend(text, value);
    setText(value === null ? '' : String(value));
    if (send !== null) onCommit(send);
  };
  return (
    <input
      className="qm-live-minutes qm-focus"
      type="number"
      min={1}
      max={120}
      aria-label={label}
      value={text}
      disabled={disabled}
      onChange={(e) => setText(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => e.key === 'Enter' && commit()}
    />
  );
}

export function DeviceConfigSection({ api, lockout }: { api: DeviceConfigApi; lockout: string | null }) {
  const notify = useNotify();
  const [failure, setFailure] = useState<string | null>(null);
  const { config } = api;
  if (config === null) {
    return <Section title="DEVICE CONFIG">{api.error ? <Alert status="error">{api.error}</Alert> : <div className="qm-live-loading" aria-busy="true" />}</Section>;
  }
  const disabled = api.saving || lockout !== null;
  const write = (field: string, value: string) => {
    setFailure(null);
    void api.apply(field, value, {
      refused: (reason) => notify({ status: 'warning', text: refusalText(field, reason) }),
      failed: (e) => setFailure(errorMessage(e)),
    });
  };
  const layouts = Array.isArray(config['keyboard_layouts']) ? (config['keyboard_layouts'] as string[]) : [];
  const num = (key: string) => (typeof config[key] === 'number' ? (config[key] as number) : null);
  const lockOn = config['lock_enabled'] === true;
  const lockBlocked = !lockOn && config['lock_can_enable'] === false;
  const zone = typeof config['timezone'] === 'string' ? config['timezone'] : '';
  return (
    <Section title="DEVICE CONFIG">
      {lockout && <p className="qm-live-lockout">{lockout}</p>}
      {(failure ?? api.error) && <Alert status="error">{failure ?? api.error}</Alert>}
      <Row label="Keyboard layout">
        <select
          className="qm-live-select qm-focus"
          aria-label="Keyboard layout"
          value={String(config['active_keyboard_layout'] ?? '')}
          disabled={disabled || layouts.length === 0}
          onChange={(e) => write('active-keyboard-layout', e.target.value)}
        >
          {layouts.map((l) => (
            <option key={l} value={l}>
              {layoutLabel(l)}
            </option>
          ))}
        </select>
      </Row>
      <Row label="Font">
        <select className="qm-live-select qm-focus" aria-label="Font" value={String(num('font') ?? 1)} disabled={disabled} onChange={(e) => write('font', e.target.value)}>
          <option value="0">Small</option>
          <option value="1">Medium</option>
          <option value="2">Large</option>
        </select>
      </Row>
      <Row label="Timezone">
        <TimezoneField zone={zone} disabled={disabled} onCommit={(z) => write('timezone', z)} />
      </Row>
      <Row label="Lockscreen">
        <span title={lockBlocked ? 'Set a lockscreen password on the device (or via Sendrel) first' : undefined}>
          <Switch label="Lockscreen" checked={lockOn} disabled={disabled || lockBlocked} onCheckedChange={(v) => write('lock-enabled', v ? '1' : '0')} />
        </span>
      </Row>
      {config['power_policy_supported'] !== false && (
        <>
          <h3 className="qm-live-subtitle">POWER</h3>
          <Row label="Stay awake while connected">
            <Switch
              label="Stay awake while connected"
              checked={config['stay_awake_connected'] === true}
              disabled={disabled}
              onCheckedChange={(v) => write('stay-awake-connected', v ? '1' : '0')}
            />
          </Row>
          {config['stay_awake_connected'] !== true && (
            <Row label="Sleep timeout (connected)">
              <MinutesField label="Sleep timeout (connected)" value={num('timeout_connected_min')} disabled={disabled} onCommit={(v) => write('timeout-connected-min', v)} />
            </Row>
          )}
          <Row label="Sleep timeout (on battery)">
            <MinutesField label="Sleep timeout (on battery)" value={num('timeout_disconnected_min')} disabled={disabled} onCommit={(v) => write('timeout-disconnected-min', v)} />
          </Row>
        </>
      )}
    </Section>
  );
}

function TimezoneField({ zone, disabled, onCommit }: { zone: string; disabled: boolean; onCommit(zone: string): void }) {
  const [options] = useState(() => timezoneOptions(zone));
  const [text, setText] = useState(zone);
  useEffect(() => setText(zone), [zone]);
  const listId = 'qm-live-zones';
  const commit = (value: string) => {
    const match = options.find((o) => o.value === value || o.label === value);
    if (match && match.value !== zone) onCommit(match.value);
    else setText(zone);
  };
  return (
    <>
      <input
        className="qm-live-zone qm-focus"
        aria-label="Timezone"
        list={listId}
        value={text}
        disabled={disabled}
        onChange={(e) => {
          setText(e.target.value);
          if (options.some((o) => o.value === e.target.value)) commit(e.target.value);
        }}
        onBlur={() => commit(text)}
      />
      <datalist id={listId}>
        {options.map((o) => (
          <option key={o.value} value={o.value} label={`${o.label} · ${o.group}`} />
        ))}
      </datalist>
    </>
  );
}
