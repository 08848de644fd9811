// The rows of a family's settings: font-size chips, switches, and the typing languages.
import { useState } from 'react';
import { ChipButton, ChipGroup, InputWithChips, Switch, Tooltip, filterChipItems, icons } from '../../kit';
import { deviceLanguage, typingLanguages, type DeviceLanguage } from '../devices/device-languages';
import { FIELD_TEXTS, FONT_SIZES, familyFields, type FamilySettingValues, type FieldKey } from './family-settings';

export interface FamilySettingsListProps {
  family: string;
  values: FamilySettingValues;
  editable: boolean;
  onSave(changes: Partial<FamilySettingValues>): Promise<unknown>;
}

const ENGLISH = 'en';

function RowLabel({ field, id }: { field: FieldKey; id: string }) {
  const { label, help } = FIELD_TEXTS[field];
  return (
    <div className="qm-family-setting__label" id={id}>
      <span>{label}</span>
      {help && (
        <Tooltip content={help}>
          <span className="qm-family-setting__help" tabIndex={0} role="img" aria-label={help}>
            <icons.Help size={16} />
          </span>
        </Tooltip>
      )}
    </div>
  );
}

export function FamilySettingsList({ family, values, editable, onSave }: FamilySettingsListProps) {
  const fields = familyFields(family) ?? [];
  const save = (changes: Partial<FamilySettingValues>) => void onSave(changes).catch(() => {});
  return (
    <div
      className="qm-family-settings"
      data-testid="family-settings"
      data-editable={editable ? 'true' : 'false'}
      aria-disabled={editable ? undefined : true}
      inert={!editable}
    >
      {fields.map((field) => {
        const labelId = `family-setting-${field}`;
        return (
          <div key={field} className="qm-family-setting" data-field={field}>
            <RowLabel field={field} id={labelId} />
            <div className="qm-family-setting__control">
              {field === 'font_size' && (
                <ChipGroup label={FIELD_TEXTS.font_size.label}>
                  {FONT_SIZES.map((size, i) => (
                    <ChipButton key={size.value} selected={values.font_size === size.value} onClick={() => save({ font_size: size.value })}>
                      <span className="qm-font-chip" data-step={i}>
                        {size.label}
                      </span>
                    </ChipButton>
                  ))}
                </ChipGroup>
              )}
              {(field === 'require_password_on_resume' || field === 'blank_screensaver') && (
                <Switch label={FIELD_TEXTS[field].label} checked={values[field] === true} onCheckedChange={(on) => save({ [field]: on })} />
              )}
              {field === 'languages' && <LanguagesField family={family} values={values} save={save} />}
            </div>
          </div>
        );
      })}
    </div>
  );
}

function LanguagesField({ family, values, save }: { family: string; values: FamilySettingValues; save(changes: Partial<FamilySettingValues>): void }) {
  const [filter, setFilter] = useState('');
  const english = values.english_keyboard_layout;
  const chosen = values.languages;
  const shown = english ? [ENGLISH, ...chosen] : [...chosen];
  const name = (id: string) => (id === ENGLISH ? 'English' : (deviceLanguage(id)?.name ?? id));
  const remaining: Pick<DeviceLanguage, 'id' | 'name'>[] = [
    ...(english ? [] : [{ id: ENGLISH, name: 'English' }]),
    ...typingLanguages(family).filter((l) => !chosen.includes(l.id)),
  ];
  const matches = filter.trim() === '' ? [] : filterChipItems(remaining, (l) => l.name, filter);
  const addLanguage = (id: string) => {
    setFilter('');
    if (id === ENGLISH) save({ english_keyboard_layout: true });
    else save({ languages: [...chosen, id] });
  };
  const removeLanguage = (id: string) => {
    if (shown.length <= 1) return;
    if (id === ENGLISH) save({ english_keyboard_layout: false });
    else save({ languages: chosen.filter((l) => l !== id) });
  };
  return (
    <div className="qm-family-languages">
      <p className="qm-family-languages__summary">
        I write in{english ? ' English' : ''}
        {english && chosen.length > 0 ? ' &' : ''}
        {chosen.length > 0 ? ` ${chosen.map(name).join(', ')}` : ''}
      </p>
      <InputWithChips
        values={shown}
        labels={name}
        canRemove={() => shown.length > 1}
        remove={removeLanguage}
        commit={() => matches[0] && addLanguage(matches[0].id)}
        filterText={filter}
        onFilterTextChange={setFilter}
        placeholder={english !== undefined ? 'add a language' : 'more languages'}
        ariaLabel="Add a language"
      />
      {matches.length > 0 && (
        <ul className="qm-family-languages__matches" aria-label="Matching languages">
          {matches.slice(0, 8).map((l) => (
            <li key={l.id}>
              <button type="button" className="qm-press" onClick={() => addLanguage(l.id)}>
                {l.name}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
