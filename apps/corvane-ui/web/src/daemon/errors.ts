// The errors a page sees from the service connection, and the service's named error codes.

/** No connection, a lost one, or a connection replaced by its owner. */
export class TransportError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'TransportError';
  }
}

/** An error answer of the service, carrying the trace id of the call it answered. */
export class RpcError extends Error {
  readonly code: number;
  readonly data: unknown;
  readonly trace: string;
  constructor(code: number, message: string, data: unknown, trace: string) {
    super(message);
    this.name = 'RpcError';
    this.code = code;
    this.data = data;
    this.trace = trace;
  }
}

/** A call that outlived its time limit. */
export class CallTimeoutError extends Error {
  readonly method: string;
  readonly trace: string;
  constructor(method: string, trace: string) {
    super(`call ${method} timed out`);
    this.name = 'CallTimeoutError';
    this.method = method;
    this.trace = trace;
  }
}

export function abortedError(): Error {
  return new Error('aborted');
}

export const daemonErrorCodes = {
  ERROR_INCOMPATIBLE_CLIENT_VERSION: -32001,
  KEYMAP_VERSION_CONFLICT: -32002,
  DEBUG_PASSTHROUGH_DEV_MODE_OFF: -32003,
  ERROR_INSUFFICIENT_CAPABILITY: -32004,
  FIRMWARE_UPDATE_UNAVAILABLE: -32005,
  FIRMWARE_MANIFEST_VERIFY_FAILED: -32010,
  FIRMWARE_DEVICE_BUSY: -32011,
  FOCUS_ACTIVATION_BUSY: -32012,
  KEYMAP_DEVICE_BUSY: -32013,
  MACRO_RUN_BUSY: -32014,
  SENDREL_HTTP_NOT_SIGNED_IN: -32020,
  SENDREL_HTTP_UPSTREAM_FAILED: -32021,
  SENDREL_HTTP_CREDENTIAL_UNAVAILABLE: -32022,
  SENDREL_AUTH_BAD_CREDENTIALS: -32023,
  SENDREL_AUTH_REFUSED: -32024,
  SENDREL_AUTH_UNREACHABLE: -32025,
  SENDREL_AUTH_BAD_RESPONSE: -32026,
  SENDREL_AUTH_NOT_STORED: -32027,
  DRAFT_PUT_UNCONFIRMED: -32030,
  DRAFT_REFUSED: -32031,
  DEVICE_UNSUPPORTED: -32032,
  DRAFT_CHANGED: -32033,
} as const;

export type DaemonErrorName = keyof typeof daemonErrorCodes;

function codeOf(error: unknown): unknown {
  return error !== null && typeof error === 'object' ? (error as { code?: unknown }).code : undefined;
}

/** The error's `data` when it carries the named code; null when it carries another code. */
export function errorCodeData(error: unknown, name: DaemonErrorName): { data: object | undefined } | null {
  if (codeOf(error) !== daemonErrorCodes[name]) return null;
  const data = (error as { data?: unknown }).data;
  return { data: data !== null && typeof data === 'object' ? data : undefined };
}

export function errorCodeName(error: unknown): DaemonErrorName | null {
  const code = codeOf(error);
  for (const [name, value] of Object.entries(daemonErrorCodes)) {
    if (value === code) return name as DaemonErrorName;
  }
  return null;
}

/** The text of a thrown value as a status or warning shows it: an error's name and message. */
export function errorDisplay(error: unknown): string {
  return error instanceof Error ? `${error.name}: ${error.message}` : String(error);
}

/** The text of a thrown value: an error's message, anything else as text. */
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
