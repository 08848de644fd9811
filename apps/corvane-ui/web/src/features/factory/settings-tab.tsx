// Station settings: the form over the service's settings, checked before it is sent back.
import { useEffect, useState } from 'react';
import { Alert, Button, FormError, InputField, Switch, Text } from '../../kit';
import { FIELD_FILTERS, formOf, settingsFromForm, timerJogWarning, type FactorySettings, type SettingsForm } from './station-settings';
import { errorText } from '../../daemon/errors';

export interface SettingsCalls {
  settingsGet(): Promise<unknown>;
  settingsSet(settings: FactorySettings): Promise<unknown>;
  chooseFolder?(): Promise<string | null>;
}

const settingsOf = (answer: unknown): FactorySettings => (answer as { settings: FactorySettings }).settings;

export const SHA_PLACEHOLDER = '0123456789abcdef0123456789abcdef01234567';

export function SettingsTab({ calls }: { calls: SettingsCalls }) {
  const [read, setRead] = useState<FactorySettings | null>(null);
  const [form, setForm] = useState<SettingsForm | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);

  useEffect(() => {
    let live = true;
    calls.settingsGet().then(
      (answer) => {
        if (!live) return;
        setRead(settingsOf(answer));
        setForm(formOf(settingsOf(answer)));
      },
      (failure: unknown) => live && setError(errorText(failure)),
    );
    return () => {
      live = false;
    };
  }, [calls]);

  if (!read || !form) return error ? <FormError message={error} /> : <Text colour="base-text-weak">Loading settings…</Text>;

  const edit = (change: Partial<SettingsForm>) => {
    setForm({ ...form, ...change });
    setSaved(false);
  };
  const text = (key: keyof typeof FIELD_FILTERS | 'expectedFirmware' | 'wordometerTestJogs' | 'timerTestJogs' | 'exportDir') => ({
    value: form[key],
    onChange: (event: { target: { value: string } }) => {
      const filter = (FIELD_FILTERS as Record<string, (text: string) => string>)[key];
      edit({ [key]: filter ? filter(event.target.value) : event.target.value });
    },
  });

  const save = async () => {
    const checked = settingsFromForm(read, form);
    if (!checked.ok) {
      setError(checked.error);
      return;
    }
    setSaving(true);
    setError(null);
    try {
      const stored = settingsOf(await calls.settingsSet(checked.settings));
      setRead(stored);
      setForm(formOf(stored));
      setSaved(true);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSaving(false);
    }
  };

  const choose = async () => {
    try {
      const folder = await calls.chooseFolder?.();
      if (folder) edit({ exportDir: folder });
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const warning = timerJogWarning(form.timerTestJogs);
  return (
    <section className="qm-factory-settings" aria-label="Station settings">
      <InputField label="Expected firmware version" placeholder="e.g. 0.1.34" hint="Every unit in the production run must report exactly this version." {...text('expectedFirmware')} />
      <InputField
        label="Expected firmware git SHA"
        placeholder={SHA_PLACEHOLDER}
        hint="The firmware commit the production bundle was built from. The verify gate reads each unit’s BuildInfo and requires its git hash to be a prefix of this SHA, the channel to match the version, and signed-DFU enforcement on — a unit cannot pass on the version string alone. Unset = verify fails."
        {...text('expectedGitSha')}
      />
      <InputField label="Required USB-PD contract (V)" inputMode="decimal" {...text('pdVolts')} />
      <InputField label="Battery floor (%)" inputMode="numeric" {...text('batteryMinPercent')} />
      <InputField label="RSSI floor (dBm)" {...text('rssiMinDbm')} />
      <InputField
        label="Wordometer test jogs (signed ticks)"
        hint="Applied in order after the operator’s manual reset. Default 100000, -100001, 1 — up, roll under zero, roll back to 0."
        {...text('wordometerTestJogs')}
      />
      <InputField
        label="Timer test jogs (signed ticks)"
        hint="Run between a leading and trailing home. One tick = one displayed minute; 60, -60 is a full minutes-drum rotation and back."
        {...text('timerTestJogs')}
      />
      {warning && (
        <Alert status="warning">
          <span data-testid="timer-jog-warning">{warning}</span>
        </Alert>
      )}
      <div className="qm-factory-folder">
        <InputField
          label="Records export directory"
          placeholder="(default: Desktop/Tallowmere Test Results)"
          hint="One CSV per run lands here; summary exports are written alongside."
          {...text('exportDir')}
        />
        {calls.chooseFolder && <Button onClick={() => void choose()}>Choose…</Button>}
      </div>
      <Text variant="caption" weight="bold">BENCH ONLY</Text>
      <Switch label="Waive the USB-PD check" checked={form.benchWaivePd} onCheckedChange={(benchWaivePd) => edit({ benchWaivePd })} />
      <Text colour="base-text-weak">
        Lets the test start on a keyboard that has not negotiated the required USB-PD contract, such as one plugged into a computer’s USB port. The check is recorded as waived, never as a pass, and the run is marked “PD waived (bench)” in History and in its exported file. Keep this off on the production line.
      </Text>
      <div className="qm-factory-actions">
        <Button colour="primary" loading={saving} onClick={() => void save()}>
          {saving ? 'Saving…' : 'Save settings'}
        </Button>
        {saved && <Text colour="success-text-strong">Saved.</Text>}
      </div>
      <FormError message={error} />
    </section>
  );
}
