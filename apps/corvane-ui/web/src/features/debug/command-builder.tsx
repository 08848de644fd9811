// Every firmware endpoint the service knows, with a request form made from its schema, sent to a
// Tallowmere and answered; successful requests become replayable recipes.
import { useEffect, useMemo, useState } from 'react';
import { Button } from '../../kit';
import { errorText } from './bench';
import { JsonTree } from './json-tree';
import { readRecipes, recipesOf, saveRecipe, type Recipe, type RecipeStorage } from './recipes';
import { SchemaForm } from './schema-form';
import { defaultValue, endpointKey, typeName, type Endpoint, type Json } from './schema';

export interface CommandBuilderApi {
  listEndpoints(): Promise<unknown>;
  invokeEndpoint(deviceId: string, mcu: string, endpoint: string, payloadJson: string): Promise<unknown>;
}

export interface BuilderDevice {
  device_id: string;
  family: string;
  display_name?: string | null;
}

export interface CommandBuilderProps {
  api: CommandBuilderApi;
  listDevices(): Promise<readonly BuilderDevice[]>;
  storage: RecipeStorage;
}

interface Invocation {
  response_json: string;
  duration_ms: number;
  request_hex: string;
  response_hex: string;
}

interface Answer {
  key: string;
  result: Invocation;
}

function parsedAnswer(text: string): { ok: true; value: Json } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(text) as Json };
  } catch {
    return { ok: false };
  }
}

const cut = (text: string, max = 60) => (text.length > max ? `${text.slice(0, max - 1)}…` : text);

export function CommandBuilder({ api, listDevices, storage }: CommandBuilderProps) {
  const [endpoints, setEndpoints] = useState<Endpoint[]>([]);
  const [listError, setListError] = useState<string | null>(null);
  const [devices, setDevices] = useState<BuilderDevice[]>([]);
  const [deviceId, setDeviceId] = useState('');
  const [selected, setSelected] = useState('');
  const [value, setValue] = useState<Json>(null);
  const [sending, setSending] = useState(false);
  const [answer, setAnswer] = useState<Answer | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [recipes, setRecipes] = useState<Recipe[]>(() => readRecipes(storage));

  useEffect(() => {
    let live = true;
    api.listEndpoints().then(
      (answered) => {
        if (!live) return;
        const list = ((answered as { endpoints?: Endpoint[] } | null)?.endpoints ?? []) as Endpoint[];
        setEndpoints(list);
        if (list[0]) {
          setSelected(endpointKey(list[0]));
          setValue(defaultValue(list[0].request_schema));
        }
      },
      (failure) => live && setListError(`endpoint list: ${errorText(failure)}`),
    );
    listDevices().then(
      (list) => {
        if (!live) return;
        const tallowmeres = list.filter((d) => d.family === 'tallowmere');
        setDevices(tallowmeres);
        setDeviceId(tallowmeres[0]?.device_id ?? '');
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [api, listDevices]);

  const endpoint = useMemo(() => endpoints.find((e) => endpointKey(e) === selected), [endpoints, selected]);

  const choose = (key: string) => {
    setSelected(key);
    const next = endpoints.find((e) => endpointKey(e) === key);
    setValue(next ? defaultValue(next.request_schema) : null);
    setAnswer(null);
    setError(null);
  };

  const send = async (payloadJson: string) => {
    if (!endpoint || !deviceId) return;
    const key = endpointKey(endpoint);
    setSending(true);
    setError(null);
    try {
      const result = (await api.invokeEndpoint(deviceId, endpoint.mcu, endpoint.name, payloadJson)) as Invocation;
      setAnswer({ key, result });
      setRecipes(saveRecipe(storage, { mcu: endpoint.mcu, endpoint: endpoint.name, payload_json: payloadJson, saved_at_ms: Date.now() }));
    } catch (failure) {
      setAnswer(null);
      setError(errorText(failure));
    } finally {
      setSending(false);
    }
  };

  const shown = answer && endpoint && answer.key === endpointKey(endpoint) ? answer.result : null;
  const tree = shown ? parsedAnswer(shown.response_json) : null;
  const ownRecipes = endpoint ? recipesOf(recipes, { mcu: endpoint.mcu, endpoint: endpoint.name }) : [];

  return (
    <section className="qm-debug-builder" aria-labelledby="debug-builder-title">
      <h2 id="debug-builder-title">Command builder</h2>
      <p className="qm-debug-note">
        The forms are generated from the firmware wire protocol the service was built against, so every endpoint is listed without further work;
        requests are validated against the typed schema before any byte reaches the device.
      </p>
      {listError && (
        <p className="qm-debug-error" role="alert">
          {listError}
        </p>
      )}
      <div className="qm-debug-filters">
        <label>
          Device{' '}
          <select value={deviceId} onChange={(e) => setDeviceId(e.target.value)}>
            {devices.length === 0 ? (
              <option value="">no Tallowmere connected</option>
            ) : (
              devices.map((d) => (
                <option key={d.device_id} value={d.device_id}>
                  {`${d.display_name ?? d.device_id} (${d.device_id})`}
                </option>
              ))
            )}
          </select>
        </label>
        <label>
          Endpoint{' '}
          <select value={selected} onChange={(e) => choose(e.target.value)}>
            {endpoints.map((e) => (
              <option key={endpointKey(e)} value={endpointKey(e)}>
                {`${e.mcu} · ${e.name} (id ${e.id})`}
              </option>
            ))}
          </select>
        </label>
      </div>
      {endpoint && (
        <form
          className="qm-debug-form"
          onSubmit={(e) => {
            e.preventDefault();
            void send(JSON.stringify(value));
          }}
        >
          <h3>Request — {typeName(endpoint.request_schema)}</h3>
          <SchemaForm schema={endpoint.request_schema} value={value} onChange={setValue} path="request" />
          <Button type="submit" width="auto" disabled={!deviceId || sending}>
            {sending ? 'Sending…' : 'Send'}
          </Button>
        </form>
      )}
      {error && (
        <p className="qm-debug-error" role="alert">
          {error}
        </p>
      )}
      {shown && (
        <div className="qm-debug-answer" data-testid="debug-answer">
          <h3>Response</h3>
          <p>{shown.duration_ms} ms round trip</p>
          {tree?.ok ? <JsonTree value={tree.value} /> : <pre>{shown.response_json}</pre>}
          <details>
            <summary>wire frames (hex)</summary>
            <pre>{`→ ${shown.request_hex}\n← ${shown.response_hex}`}</pre>
          </details>
        </div>
      )}
      {endpoint && (
        <div className="qm-debug-recipes">
          <h3>Recipes — {endpoint.name}</h3>
          {ownRecipes.length === 0 ? (
            <p>Successful invocations are saved here as replayable recipes (last 5 per endpoint, this machine only).</p>
          ) : (
            <ul>
              {ownRecipes.map((r) => (
                <li key={`${r.saved_at_ms}-${r.payload_json}`} data-testid="debug-recipe">
                  <code title={r.payload_json}>{cut(r.payload_json)}</code>{' '}
                  <Button
                    variant="text"
                    colour="secondary"
                    width="auto"
                    onClick={() => {
                      const parsed = parsedAnswer(r.payload_json);
                      setValue(parsed.ok ? parsed.value : null);
                    }}
                  >
                    Load
                  </Button>
                  <Button variant="text" colour="secondary" width="auto" disabled={sending || !deviceId} onClick={() => void send(r.payload_json)}>
                    Replay
                  </Button>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </section>
  );
}
