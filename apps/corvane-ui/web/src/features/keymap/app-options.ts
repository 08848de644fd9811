// The installed applications as chain-editor options, from whatever "apps.list" answers.
import type { MenuOption } from './chain-editor';
import { isObject } from './document';

export function appOptionsOf(answer: unknown): MenuOption[] {
  const apps = isObject(answer) && Array.isArray(answer['apps']) ? answer['apps'] : [];
  return apps.flatMap((a) => (isObject(a) && typeof a['id'] === 'string' ? [{ value: a['id'], label: typeof a['name'] === 'string' ? a['name'] : a['id'] }] : []));
}
