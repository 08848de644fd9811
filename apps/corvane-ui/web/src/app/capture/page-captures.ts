// The two watchers every window installs before it renders, inside the desktop shell only: a
// browser preview keeps its console untouched.
import { invoke, isHostShell } from '../../host/bridge';
import { installConsoleCapture, type ConsoleCapture } from './console-capture';
import { installErrorCapture, type ErrorCapture } from './error-capture';

export interface PageCaptures {
  console: ConsoleCapture;
  errors: ErrorCapture;
}

export function installPageCaptures(win: Window = window, pageConsole: Console = console): PageCaptures | null {
  if (!isHostShell()) return null;
  return {
    console: installConsoleCapture({
      send: (level, message) => invoke('ui_console_log', { level, message }),
      now: () => Date.now(),
      console: pageConsole,
      target: win,
    }),
    errors: installErrorCapture({ send: (report) => invoke('report_ui_error', { report }), target: win }),
  };
}
