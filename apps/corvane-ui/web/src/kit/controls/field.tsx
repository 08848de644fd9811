import { forwardRef, useId, useState } from 'react';
import type { InputHTMLAttributes, ReactNode } from 'react';
import { withClassName } from './class-names';

const SHRINKING_TYPES = new Set(['date', 'time', 'datetime-local', 'month', 'week']);

/** The label floats above the value whenever it would otherwise sit on top of something. */
export function labelShrinks(opts: { hasValue: boolean; focused: boolean; type?: string; hasStartAddon: boolean; hasPlaceholder?: boolean }): boolean {
  return opts.hasValue || opts.focused || opts.hasStartAddon || opts.hasPlaceholder === true || SHRINKING_TYPES.has(opts.type ?? '');
}

export function Field({ error, width, children }: { error?: boolean; width?: string; children?: ReactNode }) {
  return (
    <div className="qm-field" data-error={error ? 'true' : 'false'} style={width ? { width } : undefined}>
      {children}
    </div>
  );
}

export function FieldLabel({ htmlFor, shrink, children }: { htmlFor: string; shrink: boolean; children?: ReactNode }) {
  return (
    <label className="qm-field-label" htmlFor={htmlFor} data-shrink={shrink ? 'true' : 'false'}>
      {children}
    </label>
  );
}

export function FieldHint({ id, error, children }: { id: string; error?: boolean; children?: ReactNode }) {
  return (
    <p id={id} className="qm-field-hint" data-error={error ? 'true' : 'false'}>
      {children}
    </p>
  );
}

export const Input = forwardRef<HTMLInputElement, InputHTMLAttributes<HTMLInputElement>>(function Input(props, ref) {
  return <input ref={ref} {...props} className={withClassName('qm-input', props.className)} />;
});

export interface InputFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'width'> {
  label: string;
  error?: string | null;
  hint?: ReactNode;
  width?: string;
  hasHelperTextSpace?: boolean;
  startAddon?: ReactNode;
}

export const InputField = forwardRef<HTMLInputElement, InputFieldProps>(function InputField(
  { label, error, hint, width, hasHelperTextSpace = false, startAddon, id, type = 'text', onFocus, onBlur, ...rest },
  ref,
) {
  const autoId = useId();
  const inputId = id ?? `field-${autoId}`;
  const hintId = `${inputId}-hint`;
  const [focused, setFocused] = useState(false);
  const value = rest.value ?? rest.defaultValue;
  const hasValue = value !== undefined && value !== null && String(value) !== '';
  const shrink = labelShrinks({ hasValue, focused, type, hasStartAddon: Boolean(startAddon), hasPlaceholder: Boolean(rest.placeholder) });
  const below = error || hint;
  return (
    <Field error={Boolean(error)} width={width}>
      <div className="qm-field-box" data-focused={focused ? 'true' : 'false'}>
        {startAddon && <span className="qm-field-addon">{startAddon}</span>}
        <FieldLabel htmlFor={inputId} shrink={shrink}>
          {label}
        </FieldLabel>
        <Input
          ref={ref}
          id={inputId}
          type={type}
          aria-invalid={error ? true : undefined}
          aria-describedby={below ? hintId : undefined}
          onFocus={(e) => {
            setFocused(true);
            onFocus?.(e);
          }}
          onBlur={(e) => {
            setFocused(false);
            onBlur?.(e);
          }}
          {...rest}
        />
      </div>
      {below ? (
        <FieldHint id={hintId} error={Boolean(error)}>
          {error || hint}
        </FieldHint>
      ) : (
        hasHelperTextSpace && <div className="qm-field-hint-space" aria-hidden="true" />
      )}
    </Field>
  );
});
