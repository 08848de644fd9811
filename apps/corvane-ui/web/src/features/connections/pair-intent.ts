// A one-shot request from another page (adding a device) to start pairing when the connections
// page has its slots.
let pending = false;

export function requestPairing(navigate: (to: string) => unknown): void {
  pending = true;
  navigate('/connections');
}

export function consumePairIntent(): boolean {
  const was = pending;
  pending = false;
  return was;
}
