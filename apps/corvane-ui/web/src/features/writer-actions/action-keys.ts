// Which Tallowmere keys send a writer action, read from the device's keymap document: the
// action's own function-row key unless the base layer binds it to something else, and every
// binding whose chain holds the action.
import { positionToKeyId, type AnyAction } from '../devices/adapt';
import { keyDisplayName, tallowmereKey } from '../devices/key-tables';
import { readLayers, type BindingChain } from '../keymap/document';
import { functionRowKey } from './catalog';

export interface ActionPlace {
  keyId: string;
  name: string;
  isDefault: boolean;
}

const sends = (action: AnyAction | null, id: string) =>
  action !== null && action.kind === 'writer-action' && (action as { id?: unknown }).id === id;

function chainHolds(chain: BindingChain, id: string): boolean {
  return sends(chain.primary, id) || chain.pre.some((e) => sends(e.action, id)) || chain.post.some((e) => sends(e.action, id));
}

function keyName(keyId: string): string {
  const key = tallowmereKey(keyId);
  return key ? keyDisplayName(key) : keyId;
}

export function actionPlaces(keymap: unknown, actionId: string): ActionPlace[] {
  const layers = readLayers(keymap);
  const defaults: ActionPlace[] = [];
  const custom: ActionPlace[] = [];
  const homeKey = functionRowKey(actionId);
  if (homeKey !== undefined) {
    const base = layers.find((l) => l.index === 0);
    const rebound = base?.bindings.find((b) => positionToKeyId(b.position) === homeKey);
    if (!rebound || chainHolds(rebound.chain, actionId)) defaults.push({ keyId: homeKey, name: keyName(homeKey), isDefault: true });
  }
  for (const layer of layers) {
    for (const b of layer.bindings) {
      const keyId = positionToKeyId(b.position);
      if (keyId === undefined || !chainHolds(b.chain, actionId)) continue;
      if (layer.index === 0 && keyId === homeKey) continue;
      custom.push({ keyId, name: keyName(keyId), isDefault: false });
    }
  }
  return [...defaults, ...custom];
}

/** "On Undo key + Q (custom)", or "Not on any key". */
export function placesText(places: readonly ActionPlace[]): string {
  if (places.length === 0) return 'Not on any key';
  return 'On ' + places.map((p) => (p.isDefault ? `${p.name} key` : `${p.name} (custom)`)).join(' + ');
}
