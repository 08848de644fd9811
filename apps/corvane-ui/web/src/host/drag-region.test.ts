// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { installBridge } from './bridge';
import { makeDragRegion } from './drag-region';

function region() {
  document.body.innerHTML =
    '<div id="region"><span id="plain">72 wpm</span><button id="close"><svg id="icon"></svg></button>' +
    '<a id="link" href="#">x</a><div data-no-drag><span id="opted-out">y</span></div></div>';
  const calls: string[] = [];
  installBridge({
    windowLabel: 'typing-speed-widget',
    invoke: async <T,>(command: string) => {
      calls.push(command);
      return null as T;
    },
    listen: async () => () => {},
  });
  const remove = makeDragRegion(document.getElementById('region')!);
  return { calls, remove };
}

const press = (id: string, button = 0) =>
  document.getElementById(id)!.dispatchEvent(new MouseEvent('mousedown', { button, bubbles: true, cancelable: true }));

describe('drag region', () => {
  afterEach(() => installBridge(null));

  it.each([
    ['region', 0, ['plugin:window|start_dragging']],
    ['plain', 0, ['plugin:window|start_dragging']],
    ['plain', 2, []],
    ['plain', 1, []],
    ['close', 0, []],
    ['icon', 0, []],
    ['link', 0, []],
    ['opted-out', 0, []],
  ])('a press on #%s with button %i asks %j', (id, button, expected) => {
    const { calls } = region();
    press(id, button);
    expect(calls).toEqual(expected);
  });

  it('does nothing once removed', () => {
    const { calls, remove } = region();
    remove();
    press('plain');
    expect(calls).toEqual([]);
  });
});
