// The bench programming rules: the two chips, probe ids and labels, which probe each chip
// defaults to, the image format from its name, and the texts of the answers.

export interface Probe {
  identifier: string;
  vendorId: number;
  productId: number;
  serialNumber: string | null;
}

export type ChipId = 'primary' | 'motor';

export interface Chip {
  id: ChipId;
  label: string;
  target: string;
  /** the debug probe maker wired to it */
  vendorId: number;
  vendorName: string;
}

export const J_LINK = 4966;
export const ST_LINK = 1155;

export const CHIPS: readonly Chip[] = [
  { id: 'primary', label: 'Primary (nRF52840)', target: 'nRF52840_xxAA', vendorId: J_LINK, vendorName: 'J-Link' },
  { id: 'motor', label: 'Motor (STM32C071)', target: 'STM32C071CBTx', vendorId: ST_LINK, vendorName: 'ST-Link' },
];

export const chipOf = (id: ChipId) => CHIPS.find((c) => c.id === id)!;

export const usbId = (n: number) => `0x${n.toString(16).toUpperCase().padStart(4, '0')}`;

export const probeSerial = (p: Probe) => p.serialNumber ?? '—';

/** A picker's option: the identifier and the serial's last six characters ("—" without one). */
export function probeOptionLabel(p: Probe): string {
  return p.serialNumber ? `${p.identifier} · …${p.serialNumber.slice(-6)}` : `${p.identifier} · —`;
}

/** nRF → the first J-Link, STM32 → the first ST-Link, else (or without one) the first probe. */
export function defaultProbe(target: string, probes: readonly Probe[]): Probe | undefined {
  const vendor = /nrf|nordic/i.test(target) ? J_LINK : /stm32/i.test(target) ? ST_LINK : null;
  return (vendor !== null ? probes.find((p) => p.vendorId === vendor) : undefined) ?? probes[0];
}

export type ImageFormat = 'hex' | 'elf';

export const formatOfPath = (path: string): ImageFormat => (/\.elf$/i.test(path) ? 'elf' : 'hex');

export function vendorWarning(probe: Probe | undefined, chip: Chip): string | null {
  if (!probe || probe.vendorId === chip.vendorId) return null;
  return `⚠ ${probe.identifier} doesn’t match ${chip.label}’s vendor (expected ${chip.vendorName}). Confirm this is the probe wired to this MCU before burning.`;
}

export interface IdentifyAnswer {
  chip: string;
  coreCount: number;
  cores?: readonly string[] | null;
}

export function identifyText(a: IdentifyAnswer): string {
  const cores = a.cores && a.cores.length > 0 ? ` (${a.cores.join(', ')})` : '';
  return `✓ ${a.chip} · ${a.coreCount} core${a.coreCount === 1 ? '' : 's'}${cores}`;
}

export interface VerifyResult {
  present: boolean;
  firmwareVersion?: string | null;
  buildInfo?: { major: number; minor: number; patch: number; channel: string; git_short_hash?: string | null; signed: boolean } | null;
  expected?: { version: string; channel: string; gitSha: string } | null;
  matches: boolean;
  mismatches?: readonly string[] | null;
}

export function verifyText(r: VerifyResult): string {
  let text = r.present ? '' : '⚠ not attached over the wire — ';
  text += r.firmwareVersion ? `running v${r.firmwareVersion}` : 'version unknown';
  const b = r.buildInfo;
  text += b
    ? ` · BuildInfo ${b.major}.${b.minor}.${b.patch} ${b.channel} ${b.git_short_hash ?? 'unknown'} ${b.signed ? 'signed' : 'UNSIGNED'}`
    : ' · BuildInfo unreadable';
  if (r.expected) text += ` · expected ${r.expected.version} ${r.expected.channel} ${r.expected.gitSha.slice(0, 8)} signed`;
  return text;
}

export const verifyVerdict = (r: VerifyResult) => (r.matches ? 'matches expected bundle ✓' : `MISMATCH: ${(r.mismatches ?? []).join('; ')}`);

export const actionMark = (status: string) => (status === 'pass' ? '✓' : status === 'fail' ? '✕' : '–');

export function burnQuestion(chip: Chip, path: string, format: ImageFormat): { chip: string; rest: string } {
  return { chip: chip.label, rest: ` from ${path} (${format.toUpperCase()})` };
}

export const flashedText = (bytes: number, chip: string) => `Flashed ${bytes.toLocaleString('en-US')} bytes to ${chip}.`;

/** An error's text as a section shows it. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === 'string' ? message : JSON.stringify(error);
}
