import { renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { useServiceSubscription } from './use-service-subscription';

const tick = () => new Promise((r) => setTimeout(r, 0));

describe('useServiceSubscription', () => {
  it('stops the subscription when the view goes away', async () => {
    const log: string[] = [];
    const view = renderHook(() => useServiceSubscription(async () => () => log.push('stop'), []));
    await tick();
    expect(log).toEqual([]);
    view.unmount();
    expect(log).toEqual(['stop']);
  });

  it('stops a subscription whose start finishes after the view went away, and tells the start so', async () => {
    const log: string[] = [];
    let finish!: () => void;
    let alive: (() => boolean) | null = null;
    const view = renderHook(() =>
      useServiceSubscription(async (isAlive) => {
        alive = isAlive;
        await new Promise<void>((r) => (finish = r));
        return () => log.push('late stop');
      }, []),
    );
    await tick();
    expect(alive!()).toBe(true);
    view.unmount();
    expect(alive!()).toBe(false);
    finish();
    await tick();
    expect(log).toEqual(['late stop']);
  });
});
