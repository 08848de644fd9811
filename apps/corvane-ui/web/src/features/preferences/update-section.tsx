// The update settings the host keeps: the channel, whether to ask before installing, and a check
// right away.
import * as RadixRadio from '@radix-ui/react-radio-group';
import { useCallback, useEffect, useId, useRef, useState } from 'react';
import { Button, SettingRow, Switch } from '../../kit';
import { invoke } from '../../host/bridge';
import { FailureNotice, Placeholder } from './section-states';
import { CHANNEL_OPTIONS, type ChannelName } from '../firmware/channels';

export type UpdateChannel = ChannelName;

export interface UpdateSettings {
  channel: UpdateChannel;
  notify_before_install: boolean;
  [field: string]: unknown;
}

export interface UpdateClient {
  get(): Promise<unknown>;
  setChannel(channel: UpdateChannel): Promise<unknown>;
  setNotifyBeforeInstall(enabled: boolean): Promise<unknown>;
}

export const hostUpdateClient: UpdateClient = {
  get: () => invoke('get_update_settings'),
  setChannel: (channel) => invoke('set_update_channel', { channel }),
  setNotifyBeforeInstall: (enabled) => invoke('set_notify_before_install', { enabled }),
};

const CHANNELS = CHANNEL_OPTIONS;

function settingsOf(answer: unknown): UpdateSettings {
  const given = (answer !== null && typeof answer === 'object' ? answer : {}) as Record<string, unknown>;
  const channel = CHANNELS.some((c) => c.value === given['channel']) ? (given['channel'] as UpdateChannel) : 'release';
  return { ...given, channel, notify_before_install: given['notify_before_install'] === true };
}

export function UpdateSection({ client, onCheck }: { client: UpdateClient; onCheck: () => void }) {
  const [settings, setSettings] = useState<UpdateSettings | null>(null);
  const [failed, setFailed] = useState(false);
  const live = useRef(true);
  const id = useId();

  const read = useCallback(() => {
    client.get().then(
      (answer) => {
        if (!live.current) return;
        setSettings(settingsOf(answer));
        setFailed(false);
      },
      () => {
        if (live.current) setFailed(true);
      },
    );
  }, [client]);

  useEffect(() => {
    live.current = true;
    read();
    return () => {
      live.current = false;
    };
  }, [read]);

  const change = (shown: Partial<UpdateSettings>, write: () => Promise<unknown>) => {
    setSettings((current) => (current ? { ...current, ...shown } : current));
    write().then(read, read);
  };

  return (
    <>
      <p className="qm-prefs-caption">
        Corvane checks for updates on launch and every six hours, and installs them once Corvane has been idle for five minutes.
      </p>
      <SettingRow
        title="Update channel"
        caption="Release is the default. The Beta and Alpha test channels get new versions of Corvane sooner and may be less stable."
        control={
          <RadixRadio.Root
            className="qm-prefs-channels"
            aria-label="Update channel"
            orientation="horizontal"
            value={settings?.channel ?? ''}
            disabled={settings === null}
            onValueChange={(value) => change({ channel: value as UpdateChannel }, () => client.setChannel(value as UpdateChannel))}
          >
            {CHANNELS.map((c) => (
              <span key={c.value} className="qm-radio-row">
                <RadixRadio.Item className="qm-radio qm-focus" value={c.value} id={`${id}-${c.value}`} data-testid={`update-channel-${c.value}`}>
                  <RadixRadio.Indicator className="qm-radio-indicator" />
                </RadixRadio.Item>
                <label htmlFor={`${id}-${c.value}`}>{c.label}</label>
              </span>
            ))}
          </RadixRadio.Root>
        }
      />
      {failed ? (
        <FailureNotice
          text="Couldn’t read your update settings."
          onRetry={() => {
            setFailed(false);
            read();
          }}
        />
      ) : settings === null ? (
        <Placeholder testId="updates-loading" rows={1} />
      ) : (
        <SettingRow
          title="Ask before installing"
          caption="Updates install while idle. Turn on to confirm each install. On by default on the Beta and Alpha test channels."
          control={
            <Switch
              label="Ask before installing"
              checked={settings.notify_before_install}
              onCheckedChange={(enabled) => change({ notify_before_install: enabled }, () => client.setNotifyBeforeInstall(enabled))}
              testId="updates-ask-before-install"
            />
          }
        />
      )}
      <SettingRow
        title="Check now"
        caption="Look for a new version of Corvane right away."
        control={
          <Button variant="outlined" colour="secondary" onClick={onCheck} data-testid="updates-check-now">
            Check for Updates…
          </Button>
        }
      />
    </>
  );
}
