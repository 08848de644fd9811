// Drum colour previews on the device: never two at once, and only the newest waiting colour is
// sent. Ending a preview session drops what waits and writes the saved colour back only after
// the preview in flight has ended, so an unsaved colour is never left lit.
import type { DeviceColor } from '../devices/color-picker-math';

export type Drum = 'timer' | 'wordometer';

export class DrumPreviewer {
  private inFlight: Promise<void> | null = null;
  private waiting: { drum: Drum; color: DeviceColor } | null = null;

  constructor(private readonly send: (drum: Drum, color: DeviceColor) => Promise<unknown>) {}

  preview(drum: Drum, color: DeviceColor): void {
    if (this.inFlight) {
      this.waiting = { drum, color };
      return;
    }
    this.inFlight = this.send(drum, color)
      .then(
        () => {},
        () => {},
      )
      .then(() => {
        this.inFlight = null;
        const next = this.waiting;
        this.waiting = null;
        if (next) this.preview(next.drum, next.color);
      });
  }

  /** Drops the waiting preview and runs `writeBack` once nothing is in flight. */
  end(writeBack: () => Promise<unknown>): Promise<void> {
    this.waiting = null;
    const run = () => writeBack().then(
      () => {},
      () => {},
    );
    const current = this.inFlight;
    if (!current) return run();
    // The preview's own follow-up finds nothing waiting; the write-back goes after it.
    return current.then(() => (this.inFlight ? this.inFlight.then(run) : run()));
  }
}
