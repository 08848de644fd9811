// What a typed link becomes before a profile stores it: a bare host gets https, and only web
// and mail links are accepted, since a profile opens them without asking.

export type LinkResult = { kind: 'empty' } | { kind: 'link'; link: string } | { kind: 'error'; error: string };

const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;
// A host such as "example.com" (nothing before its dot that a URL would read otherwise), maybe a path.
const BARE_HOST = /^[^\s/:]+\.[^\s/]{2,}(\/\S*)?$/;

export function normaliseLink(input: string): LinkResult {
  const text = input.trim();
  if (text === '') return { kind: 'empty' };
  const candidate = !SCHEME.test(text) && BARE_HOST.test(text) ? `https://${text}` : text;
  let url: URL;
  try {
    url = new URL(candidate);
  } catch {
    return { kind: 'error', error: 'That doesn’t look like a valid link.' };
  }
  const scheme = url.protocol;
  if (scheme === 'http:' || scheme === 'https:') {
    if (!url.hostname.includes('.') && url.hostname !== 'localhost')
      return { kind: 'error', error: 'That doesn’t look like a web address yet.' };
    return { kind: 'link', link: url.href };
  }
  if (scheme === 'mailto:') return { kind: 'link', link: url.href };
  return { kind: 'error', error: `"${scheme}" links can’t be opened by a profile — use a web (https) or mailto link.` };
}
