// Uncaught errors, unhandled rejections and render failures as structured reports for the host,
// each distinct one once and only so many per page load.
import { isErrorObject } from './console-format';
import { parseStack, type UiErrorFrame } from './stack';

export const UI_ERROR_REPORTS_PER_PAGE = 25;

export type UiErrorMechanism = 'onerror' | 'unhandledrejection' | 'react';

export interface UiErrorReport {
  kind: string;
  message: string;
  mechanism: UiErrorMechanism;
  frames: UiErrorFrame[];
}

export function buildUiErrorReport(error: unknown, mechanism: UiErrorMechanism): UiErrorReport {
  if (isErrorObject(error)) {
    const name = String(error.name ?? '');
    const message = String(error.message ?? '');
    const stack = typeof error.stack === 'string' ? error.stack : '';
    return { kind: name === '' ? 'Error' : name, message, mechanism, frames: parseStack(stack, name, message) };
  }
  return { kind: 'NonErrorThrown', message: error === null ? 'null' : typeof error, mechanism, frames: [] };
}

function reportKey(report: UiErrorReport): string {
  const first = report.frames[0];
  return [report.kind, report.message, first?.file ?? '', first?.line ?? '', first?.column ?? ''].join('\0');
}

export interface ErrorCaptureDeps {
  send(report: UiErrorReport): Promise<unknown>;
  target: Pick<Window, 'addEventListener' | 'removeEventListener'>;
}

export interface ErrorCapture {
  report(error: unknown, mechanism: UiErrorMechanism): void;
  reportRenderError(error: unknown): void;
  uninstall(): void;
}

export function installErrorCapture(deps: ErrorCaptureDeps): ErrorCapture {
  const seen = new Set<string>();

  const report = (error: unknown, mechanism: UiErrorMechanism) => {
    if (seen.size >= UI_ERROR_REPORTS_PER_PAGE) return;
    let built: UiErrorReport;
    try {
      built = buildUiErrorReport(error, mechanism);
    } catch {
      return;
    }
    const key = reportKey(built);
    if (seen.has(key)) return;
    seen.add(key);
    try {
      deps.send(built).catch(() => {});
    } catch {
      // reporting must never become a failure of its own
    }
  };

  const onError = (event: Event) => {
    const error = (event as ErrorEvent).error as unknown;
    if (error === undefined || error === null) return;
    report(error, 'onerror');
  };
  const onRejection = (event: Event) => report((event as PromiseRejectionEvent).reason, 'unhandledrejection');
  deps.target.addEventListener('error', onError);
  deps.target.addEventListener('unhandledrejection', onRejection);

  return {
    report,
    reportRenderError: (error) => report(error, 'react'),
    uninstall() {
      deps.target.removeEventListener('error', onError);
      deps.target.removeEventListener('unhandledrejection', onRejection);
    },
  };
}
