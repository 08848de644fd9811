// Writes text to the clipboard: through the shell's clipboard inside the desktop program, else
// the browser's clipboard, else a hidden text area and the browser's copy command.
import { invoke, isHostShell } from './bridge';

function copyThroughTextArea(text: string): boolean {
  if (typeof document === 'undefined') return false;
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.appendChild(area);
  try {
    area.select();
    return document.execCommand('copy');
  } catch {
    return false;
  } finally {
    area.remove();
  }
}

/** True when the text is on the clipboard. */
export async function copyText(text: string): Promise<boolean> {
  if (isHostShell()) {
    try {
      await invoke('plugin:clipboard-manager|write_text', { text });
      return true;
    } catch {
      return false;
    }
  }
  try {
    if (typeof navigator !== 'undefined' && navigator.clipboard) {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch {
    // falls through to the copy command
  }
  return copyThroughTextArea(text);
}
