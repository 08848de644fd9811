// The application in front, as the service reports it: whether it is this program, a Windows
// shell process, and the name the pages show for it.

export interface FocusedApp {
  bundle_id?: string | null;
  name?: string | null;
}

const OWN_BUNDLE_IDS = ['com.pembertal.quillmoor-corvane', 'corvane-ui.exe'];
const OWN_NAMES = ['quillmoor corvane', 'corvane-ui'];
const SHELL_PROCESSES = [
  'explorer.exe',
  'startmenuexperiencehost.exe',
  'searchhost.exe',
  'searchapp.exe',
  'shellexperiencehost.exe',
  'applicationframehost.exe',
];

export function isThisProgram(app: FocusedApp): boolean {
  return OWN_BUNDLE_IDS.includes((app.bundle_id ?? '').toLowerCase()) || OWN_NAMES.includes((app.name ?? '').trim().toLowerCase());
}

export function isShellProcess(app: FocusedApp): boolean {
  return SHELL_PROCESSES.includes((app.bundle_id ?? '').toLowerCase());
}

/** The name to show; none for no record, a blank or "unknown" name, or this program. */
export function focusedAppName(app: FocusedApp | null | undefined): string | null {
  if (!app) return null;
  const name = app.name ?? '';
  if (name.trim() === '' || name.trim().toLowerCase() === 'unknown' || isThisProgram(app)) return null;
  return name;
}
