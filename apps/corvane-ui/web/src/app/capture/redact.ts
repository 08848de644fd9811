// What must not leave the page in a log line: queries and fragments of addresses (tokens travel
// there), e-mail addresses and the account name inside home-folder paths.
const URL_TAIL = /([a-z][a-z0-9+.-]*:\/\/[^\s"'`<>?#]*)[?#][^\s"'`<>)]*/gi;
const EMAIL = /[a-z0-9._%+-]+@[a-z0-9-]+(?:\.[a-z0-9-]+)+/gi;
const HOME_USER = /(\/Users\/|\/home\/|[a-z]:\\Users\\)[^/\\\s"'`:]+/gi;

export function redactLine(line: string): string {
  return line.replace(URL_TAIL, '$1?<redacted>').replace(EMAIL, '<email>').replace(HOME_USER, '$1<user>');
}
