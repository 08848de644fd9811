// An answer as an open tree: objects and lists are collapsible nodes, other values "label: JSON".
import type { Json } from './schema';

export function JsonTree({ value, label = 'response' }: { value: Json; label?: string }) {
  if (value === null || typeof value !== 'object') {
    return (
      <div className="qm-debug-tree-leaf">
        {label}: {JSON.stringify(value)}
      </div>
    );
  }
  const entries: [string, Json][] = Array.isArray(value) ? value.map((v, n) => [String(n), v]) : Object.entries(value);
  return (
    <details open className="qm-debug-tree-node">
      <summary>{Array.isArray(value) ? `${label} [${value.length}]` : label}</summary>
      <div style={{ paddingLeft: 16 }}>
        {entries.length === 0 ? Array.isArray(value) ? '[]' : '{}' : entries.map(([k, v]) => <JsonTree key={k} value={v} label={k} />)}
      </div>
    </details>
  );
}
