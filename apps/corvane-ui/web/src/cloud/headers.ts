// Reading the two response headers the session layer acts on.

/**
 * The `error` parameter of the Bearer challenge in a WWW-Authenticate header (parameters in any
 * order, quoted or bare), or null. Other schemes' challenges in the same header are skipped.
 */
export function bearerError(header: string): string | null {
  const s = header;
  let i = 0;
  let inBearer = false;
  const skipSpace = () => {
    while (i < s.length && (s[i] === ' ' || s[i] === '\t')) i++;
  };
  const token = () => {
    const start = i;
    while (i < s.length && !/[\s,=;"]/.test(s[i]!)) i++;
    return s.slice(start, i);
  };
  while (i < s.length) {
    skipSpace();
    if (s[i] === ',') {
      i++;
      continue;
    }
    const name = token();
    if (name === '') {
      i++;
      continue;
    }
    skipSpace();
    if (s[i] === '=' && s[i + 1] !== '=') {
      // An auth-param of the current challenge.
      i++;
      skipSpace();
      let value = '';
      if (s[i] === '"') {
        i++;
        while (i < s.length && s[i] !== '"') {
          if (s[i] === '\\' && i + 1 < s.length) i++;
          value += s[i];
          i++;
        }
        i++;
      } else {
        value = token();
      }
      if (inBearer && name.toLowerCase() === 'error') return value;
      continue;
    }
    // A scheme name starts a new challenge (a token68 after it is skipped as a bare token).
    inBearer = name.toLowerCase() === 'bearer';
    if (s[i] === '=') while (s[i] === '=') i++;
  }
  return null;
}

/**
 * The Set-Cookie headers of one response: each as given when the platform lists them apart,
 * else the combined header split at every comma that a cookie name and "=" follow (a comma
 * inside an Expires date is followed by a day number and a space, never by "name=").
 */
export function splitSetCookie(values: readonly string[]): string[] {
  if (values.length !== 1) return [...values];
  return values[0]!.split(/,(?=\s*[^;,=\s]+=)/).map((c) => c.trim()).filter((c) => c !== '');
}

/** The value of the cookie `name` among Set-Cookie headers (the last one wins), or null. */
export function cookieValue(setCookies: readonly string[], name: string): string | null {
  let found: string | null = null;
  for (const cookie of setCookies) {
    const pair = cookie.split(';', 1)[0]!;
    const eq = pair.indexOf('=');
    if (eq < 0) continue;
    if (pair.slice(0, eq).trim() === name) found = pair.slice(eq + 1).trim();
  }
  return found;
}
