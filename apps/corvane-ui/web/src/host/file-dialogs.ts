// The shell's file dialogs and the one write it allows: the text into the path a save dialog
// answered. A browser preview has no dialogs: a save "answers" the suggested name and the write
// becomes a download of that name.
import { invoke, isHostShell } from './bridge';

export interface SaveDialogOptions {
  title: string;
  suggestedName: string;
  filterName: string;
  /** without the dot: "ndjson" */
  extensions: readonly string[];
}

export interface OpenDialogOptions {
  title: string;
  filterName: string;
  extensions: readonly string[];
}

const pathOrNull = (answer: unknown): string | null => (typeof answer === 'string' ? answer : null);

/** The path the user chose, or null when the dialog was cancelled. */
export async function chooseSavePath(options: SaveDialogOptions): Promise<string | null> {
  if (!isHostShell()) return options.suggestedName;
  return pathOrNull(await invoke('choose_save_path', { ...options, extensions: [...options.extensions] }));
}

export async function chooseOpenFile(options: OpenDialogOptions): Promise<string | null> {
  return pathOrNull(await invoke('choose_open_file', { ...options, extensions: [...options.extensions] }));
}

export async function chooseFolder(title: string): Promise<string | null> {
  return pathOrNull(await invoke('choose_folder', { title }));
}

/** Saves the text as a download named after the path's last part (browser preview). */
export function downloadText(path: string, text: string, type = 'application/x-ndjson'): void {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = path.split(/[\\/]/).pop() || 'download';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}
