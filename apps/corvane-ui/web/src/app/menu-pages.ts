export interface MenuPage {
  path: string;
  label: string;
  group: 'places' | 'app';
  deepLinkKey: string | null;
}

export const menuPages: readonly MenuPage[] = [
  { path: '/typing-test', label: 'Typing test', group: 'places', deepLinkKey: 'typing-test' },
  { path: '/preferences', label: 'Preferences', group: 'app', deepLinkKey: null },
  { path: '/diagnostics', label: 'Diagnostics', group: 'app', deepLinkKey: null },
  { path: '/about', label: 'About Corvane', group: 'app', deepLinkKey: null },
];

export function isMenuPage(path: string): boolean {
  return menuPages.some((p) => path.startsWith(p.path));
}
