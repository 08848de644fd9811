// The firmware's type schemas as the service lists them: each kind's default value, its type
// name and, for integers, the limits a form field allows (never beyond ±2^53).

export type Schema =
  | { kind: 'unit' }
  | { kind: 'bool' }
  | { kind: 'integer'; signed: boolean; bits: number }
  | { kind: 'float'; bits: number }
  | { kind: 'char' }
  | { kind: 'str' }
  | { kind: 'bytes' }
  | { kind: 'option'; inner: Schema }
  | { kind: 'seq'; inner: Schema }
  | { kind: 'tuple'; items: Schema[] }
  | { kind: 'array'; inner: Schema; len: number }
  | { kind: 'map'; key: Schema; value: Schema }
  | { kind: 'struct'; name: string; fields: Field[] }
  | { kind: 'enum'; name: string; variants: Variant[] }
  | { kind: 'ref'; name: string };

export interface Field {
  name: string;
  schema: Schema;
}

export type VariantPayload =
  | { kind: 'unit' }
  | { kind: 'newtype'; inner: Schema }
  | { kind: 'tuple'; items: Schema[] }
  | { kind: 'struct'; fields: Field[] };

export interface Variant {
  name: string;
  payload: VariantPayload;
}

export interface Endpoint {
  mcu: 'primary' | 'motor';
  name: string;
  id: number;
  request_schema: Schema;
}

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

export const endpointKey = (e: Pick<Endpoint, 'mcu' | 'name'>) => `${e.mcu}/${e.name}`;

export function defaultValue(schema: Schema): Json {
  switch (schema.kind) {
    case 'unit':
      return {};
    case 'bool':
      return false;
    case 'integer':
    case 'float':
      return 0;
    case 'char':
      return 'a';
    case 'str':
    case 'bytes':
      return '';
    case 'option':
    case 'ref':
      return null;
    case 'seq':
      return [];
    case 'tuple':
      return schema.items.map(defaultValue);
    case 'array':
      return Array.from({ length: schema.len }, () => defaultValue(schema.inner));
    case 'map':
      return {};
    case 'struct':
      return fieldsDefault(schema.fields);
    case 'enum':
      return schema.variants.length > 0 ? variantDefault(schema.variants[0]!) : null;
  }
}

export function fieldsDefault(fields: readonly Field[]): Json {
  return Object.fromEntries(fields.map((f) => [f.name, defaultValue(f.schema)]));
}

export function variantDefault(variant: Variant): Json {
  const p = variant.payload;
  switch (p.kind) {
    case 'unit':
      return variant.name;
    case 'newtype':
      return { [variant.name]: defaultValue(p.inner) };
    case 'tuple':
      return { [variant.name]: p.items.map(defaultValue) };
    case 'struct':
      return { [variant.name]: fieldsDefault(p.fields) };
  }
}

export function typeName(schema: Schema): string {
  switch (schema.kind) {
    case 'unit':
    case 'bool':
    case 'char':
    case 'str':
      return schema.kind;
    case 'integer':
      return `${schema.signed ? 'i' : 'u'}${schema.bits}`;
    case 'float':
      return `f${schema.bits}`;
    case 'bytes':
      return 'bytes (UTF-8 text)';
    case 'option':
      return `option<${typeName(schema.inner)}>`;
    case 'seq':
      return `list<${typeName(schema.inner)}>`;
    case 'tuple':
      return `tuple(${schema.items.map(typeName).join(', ')})`;
    case 'array':
      return `[${typeName(schema.inner)}; ${schema.len}]`;
    case 'map':
      return `map<${typeName(schema.key)}, ${typeName(schema.value)}>`;
    case 'struct':
    case 'enum':
    case 'ref':
      return schema.name;
  }
}

/** [min, max] of an integer field. */
export function integerLimits(signed: boolean, bits: number): [number, number] {
  if (signed) {
    const s = Math.min(bits - 1, 53);
    return [-(2 ** s), 2 ** s - 1];
  }
  return [0, Math.min(2 ** bits - 1, 2 ** 53 - 1)];
}

/** The variant a value names: a text, or the first member of an object; else the first. */
export function currentVariant(variants: readonly Variant[], value: unknown): Variant | undefined {
  let name: string | undefined;
  if (typeof value === 'string') name = value;
  else if (value !== null && typeof value === 'object' && !Array.isArray(value)) name = Object.keys(value)[0];
  return variants.find((v) => v.name === name) ?? variants[0];
}
