/** A control's own classes, then the caller's, if any. */
export function withClassName(own: string, extra: string | undefined): string {
  return extra ? `${own} ${extra}` : own;
}
