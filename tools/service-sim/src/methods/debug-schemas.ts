// The firmware endpoints the stand-in knows, with request schemas that between them use every
// schema kind, and the check of a request against its schema (the error names the value's path).
export type Schema =
  | { kind: "unit" }
  | { kind: "bool" }
  | { kind: "integer"; signed: boolean; bits: number }
  | { kind: "float"; bits: number }
  | { kind: "char" }
  | { kind: "str" }
  | { kind: "bytes" }
  | { kind: "option"; inner: Schema }
  | { kind: "seq"; inner: Schema }
  | { kind: "tuple"; items: Schema[] }
  | { kind: "array"; inner: Schema; len: number }
  | { kind: "map"; key: Schema; value: Schema }
  | { kind: "struct"; name: string; fields: { name: string; schema: Schema }[] }
  | { kind: "enum"; name: string; variants: { name: string; payload: VariantPayload }[] }
  | { kind: "ref"; name: string };

export type VariantPayload =
  | { kind: "unit" }
  | { kind: "newtype"; inner: Schema }
  | { kind: "tuple"; items: Schema[] }
  | { kind: "struct"; fields: { name: string; schema: Schema }[] };

export interface Endpoint {
  mcu: "primary" | "motor";
  name: string;
  id: number;
  request_schema: Schema;
}

const u = (bits: number): Schema => ({ kind: "integer", signed: false, bits });
const i = (bits: number): Schema => ({ kind: "integer", signed: true, bits });
const str: Schema = { kind: "str" };

export const ENDPOINTS: readonly Endpoint[] = [
  { mcu: "primary", name: "ping", id: 1, request_schema: { kind: "unit" } },
  {
    mcu: "primary",
    name: "set_led",
    id: 2,
    request_schema: {
      kind: "struct",
      name: "SetLed",
      fields: [
        { name: "index", schema: u(8) },
        { name: "on", schema: { kind: "bool" } },
        { name: "color", schema: { kind: "tuple", items: [u(8), u(8), u(8)] } },
        { name: "brightness", schema: { kind: "float", bits: 32 } },
      ],
    },
  },
  {
    mcu: "primary",
    name: "write_label",
    id: 3,
    request_schema: {
      kind: "struct",
      name: "WriteLabel",
      fields: [
        { name: "slot", schema: u(64) },
        { name: "text", schema: str },
        { name: "glyph", schema: { kind: "char" } },
        { name: "raw", schema: { kind: "bytes" } },
        { name: "note", schema: { kind: "option", inner: str } },
      ],
    },
  },
  {
    mcu: "primary",
    name: "set_layer",
    id: 4,
    request_schema: {
      kind: "struct",
      name: "SetLayer",
      fields: [
        {
          name: "layer",
          schema: {
            kind: "enum",
            name: "Layer",
            variants: [
              { name: "Base", payload: { kind: "unit" } },
              { name: "App", payload: { kind: "newtype", inner: u(8) } },
              { name: "Pair", payload: { kind: "tuple", items: [u(8), u(8)] } },
              { name: "Custom", payload: { kind: "struct", fields: [{ name: "id", schema: u(16) }, { name: "name", schema: str }] } },
            ],
          },
        },
        { name: "keys", schema: { kind: "seq", inner: u(16) } },
        { name: "offsets", schema: { kind: "array", inner: i(8), len: 4 } },
        { name: "names", schema: { kind: "map", key: str, value: u(32) } },
        { name: "rule", schema: { kind: "ref", name: "LayerRule" } },
      ],
    },
  },
  {
    mcu: "motor",
    name: "jog",
    id: 16,
    request_schema: {
      kind: "struct",
      name: "Jog",
      fields: [
        {
          name: "drum",
          schema: { kind: "enum", name: "Drum", variants: [{ name: "Timer", payload: { kind: "unit" } }, { name: "Wordometer", payload: { kind: "unit" } }] },
        },
        { name: "ticks", schema: i(32) },
      ],
    },
  },
  { mcu: "motor", name: "status", id: 17, request_schema: { kind: "struct", name: "Status", fields: [] } },
];

const SAFE = Number.MAX_SAFE_INTEGER;

function integerRange(signed: boolean, bits: number): [number, number] {
  if (signed) {
    const s = Math.min(bits - 1, 53);
    return [-(2 ** s), 2 ** s - 1];
  }
  return [0, Math.min(2 ** bits - 1, SAFE)];
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

function checkFields(fields: { name: string; schema: Schema }[], value: unknown, path: string): string | null {
  if (!isObject(value)) return `${path}: expected an object`;
  for (const key of Object.keys(value)) {
    if (!fields.some((f) => f.name === key)) return `${path}.${key}: unknown field`;
  }
  for (const field of fields) {
    if (!Object.hasOwn(value, field.name)) return `${path}.${field.name}: missing`;
    const failure = checkValue(field.schema, value[field.name], `${path}.${field.name}`);
    if (failure) return failure;
  }
  return null;
}

function checkItems(items: Schema[], value: unknown, path: string): string | null {
  if (!Array.isArray(value) || value.length !== items.length) return `${path}: expected a list of ${items.length}`;
  for (const [n, schema] of items.entries()) {
    const failure = checkValue(schema, value[n], `${path}.${n}`);
    if (failure) return failure;
  }
  return null;
}

/** null when the value fits; else "<path>: <what is wrong>". */
export function checkValue(schema: Schema, value: unknown, path = "request"): string | null {
  switch (schema.kind) {
    case "unit":
      return value === null || (isObject(value) && Object.keys(value).length === 0) ? null : `${path}: expected {}`;
    case "bool":
      return typeof value === "boolean" ? null : `${path}: expected a boolean`;
    case "integer": {
      const [min, max] = integerRange(schema.signed, schema.bits);
      const name = `${schema.signed ? "i" : "u"}${schema.bits}`;
      if (typeof value !== "number" || !Number.isInteger(value)) return `${path}: expected an integer (${name})`;
      return value < min || value > max ? `${path}: ${value} is outside ${name} (${min}..${max})` : null;
    }
    case "float":
      return typeof value === "number" && Number.isFinite(value) ? null : `${path}: expected a number`;
    case "char":
      return typeof value === "string" && [...value].length === 1 ? null : `${path}: expected one character`;
    case "str":
    case "bytes":
      return typeof value === "string" ? null : `${path}: expected a text`;
    case "option":
      return value === null ? null : checkValue(schema.inner, value, path);
    case "seq": {
      if (!Array.isArray(value)) return `${path}: expected a list`;
      for (const [n, item] of value.entries()) {
        const failure = checkValue(schema.inner, item, `${path}[${n}]`);
        if (failure) return failure;
      }
      return null;
    }
    case "tuple":
      return checkItems(schema.items, value, path);
    case "array": {
      if (!Array.isArray(value) || value.length !== schema.len) return `${path}: expected a list of ${schema.len}`;
      for (const [n, item] of value.entries()) {
        const failure = checkValue(schema.inner, item, `${path}[${n}]`);
        if (failure) return failure;
      }
      return null;
    }
    case "map": {
      if (!isObject(value)) return `${path}: expected an object`;
      for (const [key, item] of Object.entries(value)) {
        const failure = checkValue(schema.value, item, `${path}.${key}`);
        if (failure) return failure;
      }
      return null;
    }
    case "struct":
      return checkFields(schema.fields, value, path);
    case "enum": {
      const name = typeof value === "string" ? value : isObject(value) && Object.keys(value).length === 1 ? Object.keys(value)[0]! : null;
      const variant = schema.variants.find((v) => v.name === name);
      if (variant === undefined) return `${path}: expected a variant of ${schema.name}`;
      const inner = typeof value === "string" ? undefined : (value as Record<string, unknown>)[variant.name];
      const payload = variant.payload;
      if (payload.kind === "unit") return typeof value === "string" ? null : `${path}: ${variant.name} takes no payload`;
      if (typeof value === "string") return `${path}.${variant.name}: missing payload`;
      if (payload.kind === "newtype") return checkValue(payload.inner, inner, `${path}.${variant.name}`);
      if (payload.kind === "tuple") return checkItems(payload.items, inner, `${path}.${variant.name}`);
      return checkFields(payload.fields, inner, `${path}.${variant.name}`);
    }
    case "ref":
      return null;
  }
}
