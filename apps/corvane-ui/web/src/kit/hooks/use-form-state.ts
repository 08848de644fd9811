import { useCallback, useRef, useState } from 'react';
import type { ChangeEvent } from 'react';

export type FormValues = Record<string, string>;
export type FormErrors<V extends FormValues> = Partial<Record<keyof V, string>>;

export interface RegisteredField {
  name: string;
  id: string;
  value: string;
  error: string | undefined;
  onChange(e: ChangeEvent<HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement>): void;
  onBlur(): void;
}

export interface FormState<V extends FormValues> {
  values: V;
  errors: FormErrors<V>;
  dirty: Partial<Record<keyof V, boolean>>;
  submitting: boolean;
  register(name: keyof V & string): RegisteredField;
  setValue(name: keyof V, value: string): void;
  setFieldError(name: keyof V, error: string | undefined): void;
  reset(values?: V): void;
  resetField(name: keyof V): void;
  submit(handler: (values: V) => Promise<unknown> | unknown): Promise<boolean>;
}

/** Fields keep their default to compare against, so a field typed back to it is clean again. */
export function dirtyFields<V extends FormValues>(values: V, defaults: V): Partial<Record<keyof V, boolean>> {
  const out: Partial<Record<keyof V, boolean>> = {};
  for (const key of Object.keys(values) as (keyof V)[]) {
    if (values[key] !== defaults[key]) out[key] = true;
  }
  return out;
}

export function useFormState<V extends FormValues>(defaultValues: V, validate?: (values: V) => FormErrors<V>): FormState<V> {
  const [defaults, setDefaults] = useState(defaultValues);
  const [values, setValues] = useState(defaultValues);
  const [errors, setErrors] = useState<FormErrors<V>>({});
  const [submitting, setSubmitting] = useState(false);
  const valuesRef = useRef(values);
  valuesRef.current = values;

  const setValue = useCallback((name: keyof V, value: string) => {
    setValues((prev) => ({ ...prev, [name]: value }));
  }, []);

  const setFieldError = useCallback((name: keyof V, error: string | undefined) => {
    setErrors((prev) => ({ ...prev, [name]: error }));
  }, []);

  const validateField = (name: keyof V) => {
    if (!validate) return;
    setFieldError(name, validate(valuesRef.current)[name]);
  };

  const register = (name: keyof V & string): RegisteredField => ({
    name,
    id: `form-${name}`,
    value: values[name] ?? '',
    error: errors[name],
    onChange: (e) => setValue(name, e.target.value),
    onBlur: () => validateField(name),
  });

  const reset = (next?: V) => {
    const base = next ?? defaults;
    setDefaults(base);
    setValues(base);
    setErrors({});
  };

  const resetField = (name: keyof V) => {
    setValue(name, defaults[name] ?? '');
    setFieldError(name, undefined);
  };

  const submit = async (handler: (values: V) => Promise<unknown> | unknown) => {
    const current = valuesRef.current;
    const found = validate ? validate(current) : {};
    const hasErrors = Object.values(found).some((e) => e);
    setErrors(found);
    if (hasErrors) return false;
    setSubmitting(true);
    try {
      await handler(current);
      return true;
    } finally {
      setSubmitting(false);
    }
  };

  return {
    values,
    errors,
    dirty: dirtyFields(values, defaults),
    submitting,
    register,
    setValue,
    setFieldError,
    reset,
    resetField,
    submit,
  };
}
