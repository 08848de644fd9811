// The accessible primitives, dressed in the kit's tokens.
import * as RadixCheckbox from '@radix-ui/react-checkbox';
import * as RadixRadio from '@radix-ui/react-radio-group';
import * as RadixSelect from '@radix-ui/react-select';
import * as RadixSeparator from '@radix-ui/react-separator';
import * as RadixSwitch from '@radix-ui/react-switch';
import * as RadixTooltip from '@radix-ui/react-tooltip';
import { useId } from 'react';
import type { ReactNode } from 'react';
import { Check } from './icons';

export interface Option {
  value: string;
  label: ReactNode;
  disabled?: boolean;
}

export interface SelectFieldProps {
  label: string;
  value: string;
  options: readonly Option[];
  onValueChange(value: string): void;
  placeholder?: string;
  disabled?: boolean;
}

export function SelectField({ label, value, options, onValueChange, placeholder, disabled }: SelectFieldProps) {
  const id = useId();
  return (
    <div className="qm-select-field">
      <label className="qm-select-label" id={`${id}-label`}>
        {label}
      </label>
      <RadixSelect.Root value={value} onValueChange={onValueChange} disabled={disabled}>
        <RadixSelect.Trigger className="qm-select-trigger qm-focus" aria-labelledby={`${id}-label`}>
          <RadixSelect.Value placeholder={placeholder} />
          <RadixSelect.Icon className="qm-select-icon">▾</RadixSelect.Icon>
        </RadixSelect.Trigger>
        <RadixSelect.Portal>
          <RadixSelect.Content className="qm-select-content" position="popper" sideOffset={4}>
            <RadixSelect.Viewport>
              {options.map((o) => (
                <RadixSelect.Item key={o.value} value={o.value} disabled={o.disabled} className="qm-select-item">
                  <RadixSelect.ItemText>{o.label}</RadixSelect.ItemText>
                  <RadixSelect.ItemIndicator className="qm-select-indicator">
                    <Check size={14} />
                  </RadixSelect.ItemIndicator>
                </RadixSelect.Item>
              ))}
            </RadixSelect.Viewport>
          </RadixSelect.Content>
        </RadixSelect.Portal>
      </RadixSelect.Root>
    </div>
  );
}

export interface RadioGroupProps {
  label: string;
  value: string;
  options: readonly Option[];
  onValueChange(value: string): void;
  orientation?: 'horizontal' | 'vertical';
}

export function RadioGroup({ label, value, options, onValueChange, orientation = 'vertical' }: RadioGroupProps) {
  const id = useId();
  return (
    <RadixRadio.Root className="qm-radio-group" aria-label={label} value={value} onValueChange={onValueChange} orientation={orientation}>
      {options.map((o) => (
        <div className="qm-radio-row" key={o.value}>
          <RadixRadio.Item className="qm-radio qm-focus" value={o.value} id={`${id}-${o.value}`} disabled={o.disabled}>
            <RadixRadio.Indicator className="qm-radio-indicator" />
          </RadixRadio.Item>
          <label htmlFor={`${id}-${o.value}`}>{o.label}</label>
        </div>
      ))}
    </RadixRadio.Root>
  );
}

export function Checkbox({ label, checked, onCheckedChange, disabled }: { label: ReactNode; checked: boolean; onCheckedChange(checked: boolean): void; disabled?: boolean }) {
  const id = useId();
  return (
    <div className="qm-checkbox-row">
      <RadixCheckbox.Root className="qm-checkbox qm-focus" id={id} checked={checked} onCheckedChange={(c) => onCheckedChange(c === true)} disabled={disabled}>
        <RadixCheckbox.Indicator className="qm-checkbox-indicator">
          <Check size={14} />
        </RadixCheckbox.Indicator>
      </RadixCheckbox.Root>
      <label htmlFor={id}>{label}</label>
    </div>
  );
}

export function Switch({ label, checked, onCheckedChange, disabled, testId }: { label: string; checked: boolean; onCheckedChange(checked: boolean): void; disabled?: boolean; testId?: string }) {
  return (
    <RadixSwitch.Root className="qm-switch qm-focus" aria-label={label} checked={checked} onCheckedChange={onCheckedChange} disabled={disabled} data-testid={testId}>
      <RadixSwitch.Thumb className="qm-switch-thumb" />
    </RadixSwitch.Root>
  );
}

export function Separator({ orientation = 'horizontal', decorative = true }: { orientation?: 'horizontal' | 'vertical'; decorative?: boolean }) {
  return <RadixSeparator.Root className="qm-separator" orientation={orientation} decorative={decorative} />;
}

export function Tooltip({ content, children, side = 'top' }: { content: ReactNode; children: ReactNode; side?: 'top' | 'right' | 'bottom' | 'left' }) {
  return (
    <RadixTooltip.Provider delayDuration={300}>
      <RadixTooltip.Root>
        <RadixTooltip.Trigger asChild>{children}</RadixTooltip.Trigger>
        <RadixTooltip.Portal>
          <RadixTooltip.Content className="tooltip-content" side={side} sideOffset={6}>
            {content}
          </RadixTooltip.Content>
        </RadixTooltip.Portal>
      </RadixTooltip.Root>
    </RadixTooltip.Provider>
  );
}
