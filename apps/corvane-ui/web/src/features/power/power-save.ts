// Export files: the shell asks where through its save dialog and writes only there; a browser
// preview downloads the file under its name.
import { isHostShell, invoke } from '../../host/bridge';
import { chooseSavePath, downloadText } from '../../host/file-dialogs';

/** false when the user cancelled the dialog. */
export async function saveJson(name: string, text: string): Promise<boolean> {
  if (!isHostShell()) {
    downloadText(name, text, 'application/json');
    return true;
  }
  const path = await chooseSavePath({ title: 'Export JSON', suggestedName: name, filterName: 'JSON', extensions: ['json'] });
  if (path === null) return false;
  await invoke('write_chosen_file', { path, text });
  return true;
}
