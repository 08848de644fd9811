// The application in front, as the service's focus watcher reports it, and which of them count:
// this program's own windows and the Windows shell never become an application to map.

export interface FocusedApp {
  bundle_id: string;
  name: string;
}

const OWN_IDS = ['com.pembertal.quillmoor-corvane', 'corvane-ui.exe'];
const OWN_NAMES = ['quillmoor corvane', 'corvane-ui'];
const WINDOWS_SHELL = [
  'explorer.exe',
  'startmenuexperiencehost.exe',
  'searchhost.exe',
  'searchapp.exe',
  'shellexperiencehost.exe',
  'applicationframehost.exe',
];

export function isOwnProgram(app: FocusedApp): boolean {
  return OWN_IDS.includes(app.bundle_id.toLowerCase()) || OWN_NAMES.includes(app.name.trim().toLowerCase());
}

export function isWindowsShell(app: FocusedApp): boolean {
  return WINDOWS_SHELL.includes(app.bundle_id.toLowerCase());
}

/** The name to show for the application in front; none when unknown or when it is this program. */
export function focusedDisplayName(app: FocusedApp | null | undefined): string | null {
  if (!app || typeof app.name !== 'string' || typeof app.bundle_id !== 'string') return null;
  const name = app.name.trim();
  if (name === '' || name.toLowerCase() === 'unknown' || isOwnProgram(app)) return null;
  return app.name;
}

/** Whether a focused application can be captured to get its own mapping. */
export function isCapturable(app: FocusedApp | null | undefined): app is FocusedApp {
  return !!app && typeof app.bundle_id === 'string' && app.bundle_id.trim() !== '' && !isOwnProgram(app) && !isWindowsShell(app);
}

/** The `focused_app` of an answer or an event; anything malformed reads as none. */
export function readFocusedApp(value: unknown): FocusedApp | null {
  const app = (value as { focused_app?: unknown } | null)?.focused_app as Record<string, unknown> | null | undefined;
  if (!app || typeof app !== 'object' || typeof app['bundle_id'] !== 'string') return null;
  return { bundle_id: app['bundle_id'], name: typeof app['name'] === 'string' ? app['name'] : '' };
}

export interface InstalledApp {
  id: string;
  app_id: string;
  name: string;
}

export function readInstalledApps(value: unknown): InstalledApp[] {
  const list = (value as { apps?: unknown } | null)?.apps;
  if (!Array.isArray(list)) return [];
  return list.flatMap((a) =>
    a && typeof a === 'object' && typeof a.id === 'string' && typeof a.name === 'string'
      ? [{ id: a.id, app_id: typeof a.app_id === 'string' ? a.app_id : '', name: a.name }]
      : [],
  );
}

/** Installed applications the catalog can name: a non-blank identity, the first of each. */
export function catalogCandidates(apps: readonly InstalledApp[]): { id: string; name: string }[] {
  const seen = new Set<string>();
  const out: { id: string; name: string }[] = [];
  for (const a of apps) {
    const id = a.app_id.trim();
    if (id === '' || seen.has(a.app_id)) continue;
    seen.add(a.app_id);
    out.push({ id: a.app_id, name: a.name });
  }
  return out;
}
