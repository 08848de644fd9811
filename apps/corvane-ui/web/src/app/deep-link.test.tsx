import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cloudAuthApi } from '../daemon';
import { installBridge, type HostBridge } from '../host/bridge';
import { DEEP_LINK_EVENT, deepLinkAction, forgetStartLinks, useDeepLinks, type DeepLinkDeps } from './deep-link';
import { hostDeepLinkDeps } from './first-screen';

describe('links to actions', () => {
  const callback = 'quillmoor-corvane://auth/callback?code=1&state=s';
  it.each([
    ['not a list', 'quillmoor-corvane://typing-test', null],
    ['an empty list', [], null],
    ['a page by its key, in any case, query and slashes ignored', ['  QUILLMOOR-CORVANE://Typing-Test/?x=1 '], { kind: 'navigate', route: '/typing-test' }],
    ['the sign-in callback, query kept', [`  ${callback}\n`], { kind: 'auth-callback', url: callback }],
    ['another scheme', ['https://typing-test'], null],
    ['a page without a key', ['quillmoor-corvane://about'], null],
    ['no scheme separator', ['quillmoor-corvane:typing-test'], null],
    ['the first meaningful of several', [7, 'quillmoor-corvane://nothing', callback, 'quillmoor-corvane://typing-test'], { kind: 'auth-callback', url: callback }],
  ])('%s', (_name, payload, action) => {
    expect(deepLinkAction(payload)).toEqual(action);
  });
});

function rig(startAnswer: unknown = null) {
  let deliver: ((payload: unknown) => void) | null = null;
  const unlisten = vi.fn();
  const deps = {
    listen: vi.fn(async (onLinks: (payload: unknown) => void) => {
      deliver = onLinks;
      return unlisten;
    }),
    startLinks: vi.fn(async () => startAnswer),
    navigate: vi.fn(),
    completeSignIn: vi.fn(async (): Promise<unknown> => ({ ok: true })),
  } satisfies DeepLinkDeps;
  function Probe({ ready }: { ready: boolean }) {
    useDeepLinks(ready, deps);
    return null;
  }
  const send = (payload: unknown) => act(() => deliver?.(payload));
  return { deps, unlisten, Probe, send };
}

const settle = () => act(async () => {});

beforeEach(() => {
  const bridge: HostBridge = { windowLabel: 'main', invoke: async <T,>() => null as T, listen: async () => () => {} };
  installBridge(bridge);
});

afterEach(() => {
  cleanup();
  installBridge(null);
  forgetStartLinks();
  vi.restoreAllMocks();
});

describe('deep-link hook', () => {
  it('holds only the newest link until the first landing, then performs it once', async () => {
    const r = rig();
    const view = render(<r.Probe ready={false} />);
    await settle();
    r.send(['quillmoor-corvane://auth/callback?first']);
    r.send(['quillmoor-corvane://typing-test']);
    expect(r.deps.navigate).not.toHaveBeenCalled();
    view.rerender(<r.Probe ready />);
    await settle();
    expect(r.deps.navigate.mock.calls).toEqual([['/typing-test']]);
    expect(r.deps.completeSignIn).not.toHaveBeenCalled();
    r.send(['quillmoor-corvane://typing-test']);
    expect(r.deps.navigate).toHaveBeenCalledTimes(2);
  });

  it('reads the start-up link once per page load, also across remounts', async () => {
    const r = rig(['quillmoor-corvane://typing-test']);
    const first = render(<r.Probe ready />);
    await settle();
    first.unmount();
    render(<r.Probe ready />);
    await settle();
    expect(r.deps.startLinks).toHaveBeenCalledTimes(1);
    expect(r.deps.navigate.mock.calls).toEqual([['/typing-test']]);
  });

  it('stops listening on unmount and drops what arrives after', async () => {
    const r = rig();
    const view = render(<r.Probe ready />);
    await settle();
    view.unmount();
    expect(r.unlisten).toHaveBeenCalledTimes(1);
    r.send(['quillmoor-corvane://typing-test']);
    expect(r.deps.navigate).not.toHaveBeenCalled();
  });

  it.each([
    ['a stale grant', async () => ({ ok: false }), ['[deep-link] sign-in redirect matched no pending grant (stale or replaced); ignored']],
    ['a refusal', async () => Promise.reject(new Error('denied')), ['[deep-link] sign-in redirect was not accepted:', new Error('denied')]],
    ['an accepted sign-in', async () => ({ ok: true }), null],
  ])('completes the sign-in and only logs %s', async (_name, answer, warning) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const r = rig();
    r.deps.completeSignIn.mockImplementation(answer);
    render(<r.Probe ready />);
    await settle();
    r.send(['quillmoor-corvane://auth/callback?code=9']);
    await settle();
    expect(r.deps.completeSignIn.mock.calls).toEqual([['quillmoor-corvane://auth/callback?code=9']]);
    expect(warn.mock.calls).toEqual(warning ? [warning] : []);
  });

  it('does nothing in a browser preview', async () => {
    installBridge(null);
    const r = rig(['quillmoor-corvane://typing-test']);
    render(<r.Probe ready />);
    await settle();
    expect(r.deps.listen).not.toHaveBeenCalled();
    expect(r.deps.startLinks).not.toHaveBeenCalled();
  });
});

describe("the shell's side of deep links", () => {
  it('listens to its event, asks for the start-up links and completes a sign-in through the cloud sign-in calls', async () => {
    const calls: [string, unknown][] = [];
    let handler: ((event: { event: string; payload: unknown }) => void) | null = null;
    const bridge: HostBridge = {
      windowLabel: 'main',
      invoke: async <T,>(command: string, args?: Record<string, unknown>) => {
        calls.push([command, args]);
        return ['quillmoor-corvane://typing-test'] as T;
      },
      listen: async (event, h) => {
        calls.push([`listen ${event}`, undefined]);
        handler = h as typeof handler;
        return () => {};
      },
    };
    installBridge(bridge);
    const completeSignIn = vi.spyOn(cloudAuthApi, 'completeSignIn').mockResolvedValue({ ok: true });
    const navigate = vi.fn();
    const deps = hostDeepLinkDeps(navigate);
    const links: unknown[] = [];
    await deps.listen((payload) => links.push(payload));
    handler!({ event: DEEP_LINK_EVENT, payload: ['quillmoor-corvane://auth/callback'] });
    expect(links).toEqual([['quillmoor-corvane://auth/callback']]);
    expect(await deps.startLinks()).toEqual(['quillmoor-corvane://typing-test']);
    expect(await deps.completeSignIn('quillmoor-corvane://auth/callback?code=1')).toEqual({ ok: true });
    expect(completeSignIn).toHaveBeenCalledWith('quillmoor-corvane://auth/callback?code=1');
    deps.navigate('/about');
    expect(navigate).toHaveBeenCalledWith('/about');
    expect(calls).toEqual([
      [`listen ${DEEP_LINK_EVENT}`, undefined],
      ['plugin:deep-link|get_current', undefined],
    ]);
  });
});
