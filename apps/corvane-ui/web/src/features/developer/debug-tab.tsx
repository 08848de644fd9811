// The Debug tab's frame stream. Its panel comes from the debug tools; until this build has
// them, the tab names the panel and says so.
import { Paper } from '../../kit';

export function DebugTab() {
  return (
    <Paper className="developer-panel">
      <h2>Debug frames</h2>
      <p>Not available in this build yet.</p>
    </Paper>
  );
}
