// Fakes of the toast queue and the update host shared by the update tests.
import type { ToastApi, ToastOptions } from '../../kit';
import type { UpdateHost } from './manual-check';
import type { UpdateProgress } from './offer-text';

interface Shown {
  id: string;
  text: string;
  options: ToastOptions;
  open: boolean;
}

export function fakeToasts() {
  const shown: Shown[] = [];
  const api: ToastApi = {
    enqueueToast: (text, options = {}) => {
      const id = `t${shown.length}`;
      shown.push({ id, text, options, open: true });
      return id;
    },
    closeToast: (id) => shown.filter((s) => s.id === id).forEach((s) => (s.open = false)),
    closeAll: () => shown.forEach((s) => (s.open = false)),
  };
  return { api, shown, open: () => shown.filter((s) => s.open).map((s) => s.text) };
}

type Answer = unknown | { reject: string } | (() => Promise<unknown>);

export function fakeHost(answers: Record<string, Answer>, inShell = true) {
  const calls: { command: string; args?: Record<string, unknown> }[] = [];
  const listeners: ((p: UpdateProgress) => void)[] = [];
  const opened: string[] = [];
  const host: UpdateHost = {
    inShell: () => inShell,
    invoke: async <T,>(command: string, args?: Record<string, unknown>) => {
      calls.push({ command, args });
      const answer = answers[command];
      if (typeof answer === 'function') return (await (answer as () => Promise<unknown>)()) as T;
      if (answer && typeof answer === 'object' && 'reject' in answer) throw new Error((answer as { reject: string }).reject);
      return answer as T;
    },
    listen: async <T,>(_event: string, handler: (p: T) => void) => {
      listeners.push(handler as (p: UpdateProgress) => void);
      return () => listeners.splice(listeners.indexOf(handler as (p: UpdateProgress) => void), 1);
    },
    firmwareUpdateInFlight: () => false,
    openUrl: (url) => opened.push(url),
  };
  return { host, calls, listeners, opened, commands: () => calls.map((c) => c.command) };
}

export const available = (extra: Record<string, unknown> = {}) => ({
  kind: 'available',
  version: '1.0.2',
  notes: 'Steadier pairing.',
  critical: false,
  ...extra,
});

