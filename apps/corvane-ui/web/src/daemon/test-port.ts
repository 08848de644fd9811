// A client port for the daemon layer's tests: calls go to the given function, and the test
// delivers notifications and reconnections itself.
import type { ClientPort } from './adapters';
import type { NotificationHandler } from './client';

export function scriptedPort(call: ClientPort['call'] = async () => null) {
  const handlers = new Map<string, Set<NotificationHandler>>();
  const reconnects = new Set<() => void>();
  const port: ClientPort = {
    call,
    onNotification(topic, handler) {
      if (!handlers.has(topic)) handlers.set(topic, new Set());
      handlers.get(topic)!.add(handler);
      return () => handlers.get(topic)?.delete(handler);
    },
    onReconnect(listener) {
      reconnects.add(listener);
      return () => reconnects.delete(listener);
    },
  };
  return {
    port,
    emit: (topic: string, params: unknown, sub?: string) => [...(handlers.get(topic) ?? [])].forEach((h) => h(params, sub)),
    reconnect: () => [...reconnects].forEach((l) => l()),
    handlerCount: (topic: string) => handlers.get(topic)?.size ?? 0,
    reconnectCount: () => reconnects.size,
  };
}
