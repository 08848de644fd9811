import { describe, expect, it, vi } from 'vitest';
import { ListenerSet } from './listeners';

describe('ListenerSet', () => {
  it('keeps a function added twice until both of its removals', () => {
    const set = new ListenerSet<number>();
    const fn = vi.fn();
    const first = set.add(fn);
    const second = set.add(fn);
    set.notify(1);
    expect(fn).toHaveBeenCalledTimes(2);
    first();
    set.notify(2);
    expect(fn).toHaveBeenCalledTimes(3);
    expect(fn).toHaveBeenLastCalledWith(2);
    second();
    second();
    set.notify(3);
    expect(fn).toHaveBeenCalledTimes(3);
  });

  it('tells every listener present when telling began, even one removed meanwhile', () => {
    const set = new ListenerSet();
    const seen: string[] = [];
    let removeB = () => {};
    set.add(() => {
      seen.push('a');
      removeB();
      set.add(() => seen.push('late'));
    });
    removeB = set.add(() => seen.push('b'));
    set.notify();
    expect(seen).toEqual(['a', 'b']);
  });
});
