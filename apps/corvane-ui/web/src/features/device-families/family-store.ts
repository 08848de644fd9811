// The account's device families, shared by the shell's rail and the device pages. A list that
// could not be read only because a password sign-in is needed is marked (the password gap) and
// read again after the next sign-in that closes the gap.
import { isRecord } from '../../cloud/errors';

export type FamilyStatus = 'disabled' | 'loading' | 'ready' | 'error';

export interface OwnedFamily {
  family: string;
  count: number;
}

export interface FamilySnapshot {
  families: readonly OwnedFamily[] | null;
  status: FamilyStatus;
  passwordGap: boolean;
}

export interface FamilyStoreDeps {
  getDeviceFamilies(): Promise<unknown>;
  isSignedIn(): boolean;
  needsPasswordSignIn(): boolean;
}

export function familiesOf(answer: unknown): OwnedFamily[] {
  const listed = isRecord(answer) ? answer['families'] : undefined;
  if (!Array.isArray(listed)) return [];
  return listed.flatMap((entry) => {
    if (typeof entry === 'string') return [{ family: entry, count: 1 }];
    if (!isRecord(entry)) return [];
    const family = typeof entry['family'] === 'string' ? entry['family'] : typeof entry['code'] === 'string' ? entry['code'] : null;
    const count = typeof entry['count'] === 'number' && Number.isFinite(entry['count']) ? entry['count'] : 0;
    return family === null ? [] : [{ family, count }];
  });
}

const DISABLED: FamilySnapshot = { families: null, status: 'disabled', passwordGap: false };

export function createFamilyStore(deps: FamilyStoreDeps) {
  let snapshot = DISABLED;
  let pending: Promise<readonly OwnedFamily[]> | null = null;
  let generation = 0;
  const listeners = new Set<() => void>();

  const set = (next: Partial<FamilySnapshot>) => {
    snapshot = { ...snapshot, ...next };
    for (const listener of [...listeners]) listener();
  };
  const gap = () => {
    set({ families: [], status: 'ready', passwordGap: true });
    return snapshot.families!;
  };

  function load(): Promise<readonly OwnedFamily[]> {
    if (snapshot.families && snapshot.status === 'ready') return Promise.resolve(snapshot.families);
    if (pending) return pending;
    if (deps.needsPasswordSignIn()) return Promise.resolve(gap());
    const mine = ++generation;
    set({ status: 'loading' });
    pending = deps.getDeviceFamilies().then(
      (answer) => {
        if (mine === generation) set({ families: familiesOf(answer), status: 'ready', passwordGap: false });
        return familiesOf(answer);
      },
      (error: unknown) => {
        if (mine === generation) {
          if (!deps.isSignedIn()) reset();
          else if (deps.needsPasswordSignIn()) return gap();
          else set({ status: 'error' });
        }
        throw error;
      },
    );
    const settled = pending;
    void settled.catch(() => {}).finally(() => {
      if (pending === settled) pending = null;
    });
    return settled;
  }

  function reset(): void {
    generation++;
    pending = null;
    if (snapshot !== DISABLED) {
      snapshot = DISABLED;
      for (const listener of [...listeners]) listener();
    }
  }

  return {
    snapshot: () => snapshot,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    load,
    reset,
    retry(): Promise<readonly OwnedFamily[]> {
      generation++;
      pending = null;
      set({ families: null, status: 'loading', passwordGap: false });
      return load();
    },
    /** The list a write answered with. */
    replace(families: readonly OwnedFamily[]) {
      set({ families, status: 'ready', passwordGap: false });
    },
    /** After every sign-in: read again when the list was missing only for the password gap. */
    afterSignIn(): void {
      if (!snapshot.passwordGap || deps.needsPasswordSignIn()) return;
      generation++;
      pending = null;
      set({ families: null, passwordGap: false });
      void load().catch(() => {});
    },
  };
}

export type FamilyStore = ReturnType<typeof createFamilyStore>;
