// A request form generated from a firmware type schema: one control per schema node, each
// labelled by its path ("request.color.0", "request.keys[2]").
import { useEffect, useState } from 'react';
import { Button } from '../../kit';
import { currentVariant, defaultValue, integerLimits, typeName, variantDefault, type Field, type Json, type Schema } from './schema';

export interface SchemaFormProps {
  schema: Schema;
  value: Json;
  onChange(value: Json): void;
  path: string;
}

const asObject = (v: Json): Record<string, Json> => (v !== null && typeof v === 'object' && !Array.isArray(v) ? v : {});
const asList = (v: Json): Json[] => (Array.isArray(v) ? v : []);

function RawJson({ value, onChange, path }: { value: Json; onChange(v: Json): void; path: string }) {
  const [text, setText] = useState(() => JSON.stringify(value, null, 2));
  useEffect(() => {
    // A value set from outside (a default, a loaded recipe) replaces the text.
    setText((current) => {
      try {
        return JSON.stringify(JSON.parse(current)) === JSON.stringify(value) ? current : JSON.stringify(value, null, 2);
      } catch {
        return JSON.stringify(value, null, 2);
      }
    });
  }, [value]);
  return (
    <textarea
      className="qm-input qm-debug-raw"
      rows={3}
      aria-label={`${path} (raw JSON)`}
      spellCheck={false}
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        try {
          onChange(JSON.parse(e.target.value) as Json);
        } catch {
          // only text that parses takes effect
        }
      }}
    />
  );
}

function Fields({ fields, value, onChange, path }: { fields: readonly Field[]; value: Json; onChange(v: Json): void; path: string }) {
  if (fields.length === 0) return <p>No parameters.</p>;
  const object = asObject(value);
  return (
    <div className="qm-debug-fields">
      {fields.map((field) => {
        const member = Object.hasOwn(object, field.name) ? object[field.name]! : defaultValue(field.schema);
        return (
          <div key={field.name} className="qm-debug-field">
            <div className="qm-debug-field-name">
              {field.name} ({typeName(field.schema)})
            </div>
            <SchemaForm schema={field.schema} value={member} path={`${path}.${field.name}`} onChange={(v) => onChange({ ...object, [field.name]: v })} />
          </div>
        );
      })}
    </div>
  );
}

function Items({ schemas, value, onChange, path, index }: { schemas: readonly Schema[]; value: Json; onChange(v: Json): void; path: string; index: (n: number) => string }) {
  const list = asList(value);
  return (
    <div className="qm-debug-items">
      {schemas.map((schema, n) => (
        <SchemaForm
          key={n}
          schema={schema}
          value={n < list.length ? list[n]! : defaultValue(schema)}
          path={`${path}${index(n)}`}
          onChange={(v) => {
            const next = schemas.map((s, k) => (k < list.length ? list[k]! : defaultValue(s)));
            next[n] = v;
            onChange(next);
          }}
        />
      ))}
    </div>
  );
}

export function SchemaForm({ schema, value, onChange, path }: SchemaFormProps) {
  switch (schema.kind) {
    case 'unit':
      return <p>No parameters.</p>;
    case 'struct':
      return <Fields fields={schema.fields} value={value} onChange={onChange} path={path} />;
    case 'bool':
      return <input type="checkbox" aria-label={path} checked={value === true} onChange={(e) => onChange(e.target.checked)} />;
    case 'integer': {
      const [min, max] = integerLimits(schema.signed, schema.bits);
      return (
        <input
          type="number"
          className="qm-input"
          aria-label={path}
          min={min}
          max={max}
          step={1}
          value={typeof value === 'number' ? value : 0}
          onChange={(e) => {
            const n = Number(e.target.value);
            if (e.target.value.trim() === '' || !Number.isFinite(n)) return;
            onChange(Math.min(max, Math.max(min, Math.trunc(n))));
          }}
        />
      );
    }
    case 'float':
      return (
        <input
          type="number"
          className="qm-input"
          aria-label={path}
          step="any"
          value={typeof value === 'number' ? value : 0}
          onChange={(e) => {
            const n = Number(e.target.value);
            if (e.target.value.trim() !== '' && Number.isFinite(n)) onChange(n);
          }}
        />
      );
    case 'char':
      return <input className="qm-input" aria-label={path} maxLength={2} value={typeof value === 'string' ? value : ''} onChange={(e) => onChange([...e.target.value].slice(-1).join(''))} />;
    case 'str':
    case 'bytes':
      return <input className="qm-input" aria-label={path} value={typeof value === 'string' ? value : ''} onChange={(e) => onChange(e.target.value)} />;
    case 'option':
      return (
        <div className="qm-debug-option">
          <label>
            <input type="checkbox" aria-label={`${path} set`} checked={value !== null} onChange={(e) => onChange(e.target.checked ? defaultValue(schema.inner) : null)} /> set
          </label>
          {value !== null && <SchemaForm schema={schema.inner} value={value} onChange={onChange} path={path} />}
        </div>
      );
    case 'seq': {
      const list = asList(value);
      return (
        <div className="qm-debug-items">
          {list.map((item, n) => (
            <div key={n} className="qm-debug-seq-item">
              <SchemaForm schema={schema.inner} value={item} path={`${path}[${n}]`} onChange={(v) => onChange(list.map((x, k) => (k === n ? v : x)))} />
              <Button variant="text" colour="secondary" width="auto" onClick={() => onChange(list.filter((_, k) => k !== n))}>
                Remove
              </Button>
            </div>
          ))}
          <Button variant="text" colour="secondary" width="auto" onClick={() => onChange([...list, defaultValue(schema.inner)])}>
            Add item
          </Button>
        </div>
      );
    }
    case 'tuple':
      return <Items schemas={schema.items} value={value} onChange={onChange} path={path} index={(n) => `.${n}`} />;
    case 'array':
      return <Items schemas={Array.from({ length: schema.len }, () => schema.inner)} value={value} onChange={onChange} path={path} index={(n) => `[${n}]`} />;
    case 'map':
    case 'ref':
      return <RawJson value={value} onChange={onChange} path={path} />;
    case 'enum': {
      const variant = currentVariant(schema.variants, value);
      if (!variant) return <p>No parameters.</p>;
      const payload = variant.payload;
      const inner = typeof value === 'object' && value !== null && !Array.isArray(value) ? value[variant.name] ?? null : null;
      const wrap = (v: Json) => onChange({ [variant.name]: v });
      const innerPath = `${path}.${variant.name}`;
      return (
        <div className="qm-debug-enum">
          <select
            aria-label={`${path} variant`}
            value={variant.name}
            onChange={(e) => onChange(variantDefault(schema.variants.find((v) => v.name === e.target.value)!))}
          >
            {schema.variants.map((v) => (
              <option key={v.name} value={v.name}>
                {v.name}
              </option>
            ))}
          </select>
          {payload.kind === 'newtype' && <SchemaForm schema={payload.inner} value={inner ?? defaultValue(payload.inner)} onChange={wrap} path={innerPath} />}
          {payload.kind === 'tuple' && <Items schemas={payload.items} value={inner} onChange={wrap} path={innerPath} index={(n) => `.${n}`} />}
          {payload.kind === 'struct' && <Fields fields={payload.fields} value={inner} onChange={wrap} path={innerPath} />}
        </div>
      );
    }
  }
}
