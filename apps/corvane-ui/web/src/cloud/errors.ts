// The errors of the cloud session layer. None of them carries a request's body, a password, a
// token or a cookie: their texts reach the screen and the console.

/** A cloud answer that was not a success; `body` is its parsed JSON, or null. */
export class ApiError extends Error {
  readonly status: number;
  readonly body: unknown;
  constructor(status: number, body: unknown = null, options?: { cause?: unknown }) {
    super(`HTTP ${status}`, options);
    this.name = 'ApiError';
    this.status = status;
    this.body = body;
  }
}

/** The cloud accepted the credentials, but the program could not finish signing in. */
export class SignInIncompleteError extends Error {
  constructor(message: string, options?: { cause?: unknown }) {
    super(message, options);
    this.name = 'SignInIncompleteError';
  }
}

export class CredentialRefusedError extends Error {
  readonly reason: string;
  constructor(reason: string) {
    super(`refused: ${reason}`);
    this.name = 'CredentialRefusedError';
    this.reason = reason;
  }
}

/** The request never got an answer from the cloud. */
export class NetworkError extends Error {
  constructor(message: string, options?: { cause?: unknown }) {
    super(message, options);
    this.name = 'NetworkError';
  }
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}
