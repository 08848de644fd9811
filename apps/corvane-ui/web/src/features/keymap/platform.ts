// Which desktop the page runs on, as far as the web view's user agent tells. Linux's WebKitGTK
// names neither Windows nor Mac, so it reads as "other".
export type PagePlatform = 'windows' | 'macos' | 'other';

export function platformOfUserAgent(userAgent: string): PagePlatform {
  if (/windows/i.test(userAgent)) return 'windows';
  if (userAgent.includes('Mac')) return 'macos';
  return 'other';
}

export function launchPlaceholder(platform: PagePlatform): string {
  if (platform === 'macos') return 'Pick an app, or type its bundle ID or path';
  if (platform === 'windows') return 'Pick an app, or type its path';
  return 'Pick an app, or type its .desktop ID or path';
}

export function pagePlatform(): PagePlatform {
  return platformOfUserAgent(typeof navigator === 'undefined' ? '' : navigator.userAgent);
}
