// Whether the background service holds a cloud session, mirrored for the page. Inside the shell
// the service keeps the credentials and the backend asks it; in a plain browser a local marker
// stands for the session.
import { errorCodeData, errorCodeName } from '../daemon/errors';
import { ApiError, CredentialRefusedError, NetworkError, SignInIncompleteError, isRecord } from './errors';

/** One session record: the same session only while it is the same object. */
export interface Session {
  readonly epoch: number;
  readonly signIn: number;
}

// Module-wide and only growing, so a record made anywhere is never mistaken for an older one.
let lastEpoch = 0;
let lastSignIn = 0;

function newSession(): Session {
  return Object.freeze({ epoch: ++lastEpoch, signIn: ++lastSignIn });
}

function rotatedSession(from: Session): Session {
  return Object.freeze({ epoch: ++lastEpoch, signIn: from.signIn });
}

export type EstablishRequest =
  | { kind: 'approved-grant'; approve: (authorizationUrl: string) => Promise<string> }
  | { kind: 'create-account'; email: string };

export interface SessionBackend {
  load(): Promise<boolean>;
  establish(request: EstablishRequest): Promise<void>;
  clear(): Promise<void>;
}

export type StorageLike = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

export const SESSION_MARKER_KEY = 'quillmoor.sendrel.session';
export const CSRF_TOKEN_KEY = 'quillmoor.sendrel.csrftoken';

/** localStorage, or null where the page may not use it. */
export function pageStorage(): StorageLike | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

function quietly<T>(work: () => T, fallback: T): T {
  try {
    return work();
  } catch {
    return fallback;
  }
}

type Listener = () => void;

/** Flattens the field errors of a refusal: the first entry of the message keys, whole lists otherwise. */
export function flattenFields(fields: unknown): Record<string, unknown> | null {
  if (!isRecord(fields)) return null;
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(fields)) {
    if (Array.isArray(value)) {
      if (value.length === 0) continue;
      out[key] = ['error', 'code', 'message', 'detail'].includes(key) ? value[0] : value;
    } else if (value !== undefined) {
      out[key] = value;
    }
  }
  return Object.keys(out).length === 0 ? null : out;
}

function dataMember(data: object | undefined, key: string): unknown {
  return data ? (data as Record<string, unknown>)[key] : undefined;
}

/** What a failed sign-in through the service means to the page (first match wins). */
export function establishFailure(error: unknown): Error {
  if (error instanceof SignInIncompleteError) return error;
  const bad = errorCodeData(error, 'SENDREL_AUTH_BAD_CREDENTIALS');
  if (bad) {
    const status = dataMember(bad.data, 'status');
    return new ApiError(typeof status === 'number' ? status : 400, null);
  }
  const refused = errorCodeData(error, 'SENDREL_AUTH_REFUSED');
  if (refused) {
    const reason = dataMember(refused.data, 'reason');
    if (typeof reason === 'string' && reason !== '') return new CredentialRefusedError(reason);
    const status = dataMember(refused.data, 'status');
    return new ApiError(typeof status === 'number' ? status : 502, flattenFields(dataMember(refused.data, 'fields')));
  }
  if (errorCodeName(error) === 'SENDREL_AUTH_BAD_RESPONSE') {
    return new ApiError(502, { _errors: ['sign-in response missing token'] });
  }
  const unreachable = errorCodeData(error, 'SENDREL_AUTH_UNREACHABLE');
  if (unreachable) {
    return dataMember(unreachable.data, 'timed_out')
      ? new Error('Sendrel didn’t respond (request timed out).')
      : new NetworkError('Check your connection and try again.');
  }
  const notStored = errorCodeData(error, 'SENDREL_AUTH_NOT_STORED');
  if (notStored && dataMember(notStored.data, 'superseded')) {
    return new Error('Another sign-in or sign-out replaced this one. Try again.');
  }
  console.warn('[account] couldn’t save sign-in through the background service:', error);
  return new Error('Couldn’t finish signing in: Corvane’s background service didn’t accept the session. Try again.', {
    cause: error,
  });
}

export class SessionStore {
  private session: Session | null = null;
  private backend: SessionBackend | null = null;
  private pending: Promise<Session | null> | null = null;
  private generation = 0;
  private readonly listeners = new Set<Listener>();
  private readonly localSignOutListeners = new Set<Listener>();

  constructor(private readonly storage: StorageLike | null) {}

  load(): Session | null {
    return this.session;
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  onLocalSignOut(listener: Listener): () => void {
    this.localSignOutListeners.add(listener);
    return () => this.localSignOutListeners.delete(listener);
  }

  /** Once at start-up inside the shell; a load already under way is forgotten. */
  installBackend(backend: SessionBackend): void {
    this.backend = backend;
    this.pending = null;
    this.generation++;
  }

  hasBackend(): boolean {
    return this.backend !== null;
  }

  isSignedIn(): boolean {
    return this.session !== null;
  }

  async establish(request: EstablishRequest): Promise<Session> {
    if (this.backend) {
      try {
        await this.backend.establish(request);
      } catch (error) {
        throw establishFailure(error);
      }
    } else {
      quietly(() => this.storage?.setItem(SESSION_MARKER_KEY, '1'), undefined);
    }
    const session = newSession();
    this.set(session);
    return session;
  }

  rotated(): void {
    if (this.session) this.set(rotatedSession(this.session));
  }

  async clear(): Promise<void> {
    this.clearLocal();
    if (this.backend) await this.backend.clear().catch(() => {});
  }

  clearLocal(): void {
    this.set(null);
    if (!this.backend) quietly(() => this.storage?.removeItem(SESSION_MARKER_KEY), undefined);
  }

  /** The transport found the session gone: clear it and say so. */
  signOutLocally(): void {
    if (!this.session) return;
    void this.clear();
    for (const listener of [...this.localSignOutListeners]) listener();
  }

  ensureLoaded(): Promise<Session | null> {
    this.pending ??= this.runLoad();
    return this.pending;
  }

  reloadSession(): Promise<Session | null> {
    this.pending = this.runLoad();
    return this.pending;
  }

  private async runLoad(): Promise<Session | null> {
    const generation = this.generation;
    let signedIn: boolean;
    if (this.backend) {
      try {
        signedIn = await this.backend.load();
      } catch {
        return this.session;
      }
    } else {
      const marker = quietly<string | null | undefined>(() => this.storage?.getItem(SESSION_MARKER_KEY), undefined);
      if (marker === undefined) return this.session;
      signedIn = marker === '1';
    }
    if (generation !== this.generation) return this.session;
    if (!signedIn) this.set(null);
    else if (!this.session) this.set(newSession());
    return this.session;
  }

  private set(session: Session | null): void {
    if (session === this.session) return;
    this.session = session;
    for (const listener of [...this.listeners]) listener();
  }
}

/** The epoch during which the service refused a page that needs a password sign-in. */
export class PasswordRefusalStore {
  private mark: number | null = null;
  private readonly listeners = new Set<Listener>();

  needsPasswordSignIn(session: Session | null): boolean {
    return session !== null && this.mark === session.epoch;
  }

  setRefused(epoch: number | null): void {
    if (epoch === this.mark) return;
    this.mark = epoch;
    for (const listener of [...this.listeners]) listener();
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

/** The cloud's CSRF token, kept in memory and mirrored in storage. */
export class CsrfToken {
  private loaded = false;
  private token: string | null = null;
  constructor(private readonly storage: StorageLike | null) {}

  get(): string | null {
    if (!this.loaded) {
      this.loaded = true;
      this.token = quietly(() => this.storage?.getItem(CSRF_TOKEN_KEY) ?? null, null);
    }
    return this.token;
  }

  set(token: string | null): void {
    this.loaded = true;
    if (token === this.token) return;
    this.token = token;
    quietly(() => (token === null ? this.storage?.removeItem(CSRF_TOKEN_KEY) : this.storage?.setItem(CSRF_TOKEN_KEY, token)), undefined);
  }
}
