// Forwards the page's console warnings and errors and its uncaught failures to the host's UI log,
// at most a fixed number of lines a minute so a failure loop cannot flood the host.
import { consoleLine, formatConsoleValue } from './console-format';
import { redactLine } from './redact';

export const CONSOLE_CAPTURE_PER_MINUTE = 120;
const WINDOW_MS = 60_000;

export type ConsoleLevel = 'warn' | 'error';

export interface ConsoleCaptureDeps {
  send(level: ConsoleLevel, message: string): Promise<unknown>;
  now(): number;
  console: Pick<Console, 'warn' | 'error'>;
  target: Pick<Window, 'addEventListener' | 'removeEventListener'>;
}

export interface ConsoleCapture {
  capture(level: ConsoleLevel, text: () => string): void;
  uninstall(): void;
}

export function uncaughtLine(event: ErrorEvent): string {
  const what = event.error !== undefined && event.error !== null ? formatConsoleValue(event.error) : String(event.message ?? '');
  const where = event.filename ? ` at ${event.filename}:${event.lineno}:${event.colno}` : '';
  return `uncaught: ${what}${where}`;
}

export function installConsoleCapture(deps: ConsoleCaptureDeps): ConsoleCapture {
  let windowStart = deps.now();
  let sent = 0;
  let dropped = 0;
  let capturing = false;
  let sendFailed = false;

  const deliver = (level: ConsoleLevel, message: string) => {
    try {
      deps.send(level, message).catch(() => {
        sendFailed = true;
      });
    } catch {
      sendFailed = true;
    }
  };

  const capture = (level: ConsoleLevel, text: () => string) => {
    if (capturing) return;
    capturing = true;
    try {
      const now = deps.now();
      if (now - windowStart >= WINDOW_MS) {
        if (dropped > 0) deliver('warn', `console capture: ${dropped} events dropped in the last minute (rate limit)`);
        windowStart = now;
        sent = 0;
        dropped = 0;
        sendFailed = false;
      }
      if (sendFailed) return;
      if (sent >= CONSOLE_CAPTURE_PER_MINUTE) {
        dropped += 1;
        return;
      }
      sent += 1;
      deliver(level, redactLine(text()));
    } catch {
      // a value that cannot even be formatted is not worth breaking the caller for
    } finally {
      capturing = false;
    }
  };

  const previousWarn = deps.console.warn;
  const previousError = deps.console.error;
  deps.console.warn = (...args: unknown[]) => {
    previousWarn.apply(deps.console, args);
    capture('warn', () => consoleLine(args));
  };
  deps.console.error = (...args: unknown[]) => {
    previousError.apply(deps.console, args);
    capture('error', () => consoleLine(args));
  };
  const onError = (event: Event) => capture('error', () => uncaughtLine(event as ErrorEvent));
  const onRejection = (event: Event) =>
    capture('error', () => `unhandled rejection: ${formatConsoleValue((event as PromiseRejectionEvent).reason)}`);
  deps.target.addEventListener('error', onError);
  deps.target.addEventListener('unhandledrejection', onRejection);

  return {
    capture,
    uninstall() {
      deps.console.warn = previousWarn;
      deps.console.error = previousError;
      deps.target.removeEventListener('error', onError);
      deps.target.removeEventListener('unhandledrejection', onRejection);
    },
  };
}
