// Where the frame shows what: the Tallowmere navigation, the rail and the content column by path,
// the page key and the rule that sends the user away from Tallowmere pages without a Tallowmere.
import { landingPath } from '../../app/boot-status';
import type { DeviceRecord } from '../../app/daemon-seam';
import { isMenuPage } from '../../app/menu-pages';

export interface NavItem {
  label: string;
  path: string;
  needsTallowmere: boolean;
}

export const tallowmereNavItems: readonly NavItem[] = [
  { label: 'Overview', path: '/overview', needsTallowmere: true },
  { label: 'Connections', path: '/connections', needsTallowmere: false },
  { label: 'Writer Actions', path: '/writer-actions', needsTallowmere: true },
  { label: 'Keymap', path: '/keymap', needsTallowmere: true },
  { label: 'Macros', path: '/macros', needsTallowmere: true },
  { label: 'Focus', path: '/focus', needsTallowmere: true },
  { label: 'Firmware', path: '/firmware', needsTallowmere: true },
  { label: 'Troubleshooting', path: '/troubleshooting', needsTallowmere: false },
];

/** The first item whose path the given one begins with ("/troubleshooting/logs" is Troubleshooting). */
export function navItemOf(path: string): NavItem | null {
  return tallowmereNavItems.find((item) => path.startsWith(item.path)) ?? null;
}

export const isTallowmerePath = (path: string): boolean => navItemOf(path) !== null;

export function showsRail(path: string): boolean {
  return !isMenuPage(path) && !path.startsWith('/account') && !path.startsWith('/signin');
}

/** "/account" pages draw their own frame; every other page sits in the centred column. */
export const wrapsInColumn = (path: string): boolean => !path.startsWith('/account');

export const showsBackLink = (path: string): boolean => isMenuPage(path);

export function pageKey(path: string, activeDeviceId: string | null): string {
  return isTallowmerePath(path) ? `tallowmere:${activeDeviceId ?? 'none'}` : 'page';
}

export interface RedirectInputs {
  path: string;
  connected: boolean;
  devicesLoaded: boolean;
  devices: readonly DeviceRecord[];
}

/** Where to go instead of the path (replacing the history entry), or null to stay. */
export function redirectTarget({ path, connected, devicesLoaded, devices }: RedirectInputs): string | null {
  const landing = landingPath(devices);
  if (path.startsWith('/home')) return landing === '/home' ? null : landing;
  const item = navItemOf(path);
  if (!item?.needsTallowmere || !connected || !devicesLoaded || landing === '/overview') return null;
  return landing;
}
