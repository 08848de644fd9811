// Copies a text: the desktop shell's clipboard, else the browser's, else a hidden text area and
// the copy command. Fails when none of them took it.
import { invoke, isHostShell } from '../../host/bridge';

export interface CopyDeps {
  inShell(): boolean;
  shellWrite(text: string): Promise<unknown>;
  browserWrite: ((text: string) => Promise<void>) | null;
  textAreaCopy(text: string): boolean;
}

function textAreaCopy(text: string): boolean {
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.appendChild(area);
  area.select();
  try {
    return document.execCommand('copy');
  } catch {
    return false;
  } finally {
    area.remove();
  }
}

export function pageCopyDeps(): CopyDeps {
  const clipboard = typeof navigator !== 'undefined' ? navigator.clipboard : undefined;
  return {
    inShell: isHostShell,
    shellWrite: (text) => invoke('plugin:clipboard-manager|write_text', { text }),
    browserWrite: clipboard?.writeText ? (text) => clipboard.writeText(text) : null,
    textAreaCopy,
  };
}

export async function copyText(text: string, deps: CopyDeps = pageCopyDeps()): Promise<void> {
  if (deps.inShell()) {
    await deps.shellWrite(text);
    return;
  }
  if (deps.browserWrite) {
    try {
      await deps.browserWrite(text);
      return;
    } catch {
      // a page without clipboard permission falls back to the copy command
    }
  }
  if (!deps.textAreaCopy(text)) throw new Error('the text could not be copied');
}
