// The service's WebSocket address with its token, and keeping that token out of every text the
// page shows or logs.

/** The URL unchanged without a token; otherwise with `token=` appended as a URI component. */
export function buildUrl(url: string, token: string | null | undefined): string {
  if (!token) return url;
  return `${url}${url.includes('?') ? '&' : '?'}token=${encodeURIComponent(token)}`;
}

const TOKEN_PARAM = /([?&]token=)[^&\s"']*/gi;

export function redactToken(text: string): string {
  return text.replace(TOKEN_PARAM, '$1<redacted>');
}
