import { useNavigate, useSearch } from '@tanstack/react-router';
import { useCallback } from 'react';

export interface SearchParamCodec<T> {
  serialize(value: T): string;
  deserialize(text: string | undefined): T;
}

/** The next query with `key` set to `text`; an empty text removes the key. */
export function withSearchParam(search: Record<string, unknown>, key: string, text: string): Record<string, unknown> {
  const next = { ...search };
  if (text === '') delete next[key];
  else next[key] = text;
  return next;
}

export function useSearchParamState<T>(key: string, codec: SearchParamCodec<T>): [T, (value: T) => void] {
  const search = useSearch({ strict: false }) as Record<string, unknown>;
  const navigate = useNavigate();
  const raw = search[key];
  const value = codec.deserialize(raw === undefined || raw === null ? undefined : String(raw));
  const setValue = useCallback(
    (next: T) => {
      void navigate({
        to: '.',
        search: (prev: Record<string, unknown>) => withSearchParam(prev, key, codec.serialize(next)),
        replace: true,
      } as never);
    },
    [navigate, key, codec],
  );
  return [value, setValue];
}

const booleanCodec: SearchParamCodec<boolean> = {
  serialize: (v) => (v ? 'true' : ''),
  deserialize: (t) => t === 'true',
};

export function useBooleanSearchParam(key: string): [boolean, (value: boolean) => void] {
  return useSearchParamState(key, booleanCodec);
}
