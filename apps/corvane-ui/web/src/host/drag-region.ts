// Makes an element the drag region of an undecorated window: a primary press on it (but not on
// a control inside it) asks the shell to move the window with the pointer.
import { invoke } from './bridge';

/** Presses on these (or inside them) keep their own meaning. */
const CONTROLS = 'button, a, input, select, textarea, label, [role="button"], [data-no-drag]';

export function isDragPress(event: Pick<MouseEvent, 'button' | 'target'>): boolean {
  if (event.button !== 0) return false;
  const target = event.target;
  if (!(target instanceof Element)) return false;
  return target.closest(CONTROLS) === null;
}

/** Answers a function that removes the region again. */
export function makeDragRegion(element: HTMLElement): () => void {
  const onPress = (event: MouseEvent) => {
    if (!isDragPress(event)) return;
    event.preventDefault();
    void invoke('plugin:window|start_dragging').catch(() => {});
  };
  element.addEventListener('mousedown', onPress);
  return () => element.removeEventListener('mousedown', onPress);
}
