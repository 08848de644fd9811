// The row of the four slot keys behind Function: each key is a button with the slot's state.
import { Keycap } from '../devices/keycap';
import { slotHost, slotLabel, slotLegend, slotStatus, slotViewState, stateColor, type Slot } from './slot-view';

export function StateDot({ colour }: { colour: string }) {
  return <span className="cx-dot" aria-hidden="true" style={{ background: colour }} />;
}

function emptyCall(slot: Slot): string {
  return slot.slot_index === 0 ? 'Plug in to connect' : 'Pair →';
}

export interface SlotRowProps {
  slots: readonly Slot[];
  chosen: number | null;
  cancelled: number | null;
  nowMs: number;
  onChoose(index: number): void;
}

export function SlotRow({ slots, chosen, cancelled, nowMs, onChoose }: SlotRowProps) {
  return (
    <div className="cx-row-wrap">
      <div className="cx-row" role="group" aria-label="Host slots">
        <span className="cx-fn">
          <Keycap legend="Function" size={80} row={1} units={1.25} />
          <span className="cx-plus" aria-hidden="true">
            +
          </span>
        </span>
        {slots.map((slot) => {
          const view = slotViewState(slot, cancelled);
          const status = slotStatus(slot, view, nowMs);
          return (
            <button
              key={slot.slot_index}
              type="button"
              className="cx-slot qm-focus"
              data-testid={`slot-${slot.slot_index}`}
              data-view={view}
              data-state={slot.state}
              aria-pressed={chosen === slot.slot_index}
              onClick={() => onChoose(slot.slot_index)}
            >
              <Keycap legend={slotLegend(slot.slot_index)} size={120} row={4} state={view} />
              <span className="cx-slot-label">{slotLabel(slot)}</span>
              <span className="cx-slot-host">{slotHost(slot, view)}</span>
              <span className="cx-slot-status">
                <StateDot colour={stateColor(view, slot.kind)} />
                {view === 'empty' ? (
                  <span className="cx-slot-call" data-underlined={slot.slot_index !== 0}>
                    {emptyCall(slot)}
                  </span>
                ) : (
                  status
                )}
              </span>
            </button>
          );
        })}
      </div>
      <p className="cx-note">Click a keycap to see its details.</p>
    </div>
  );
}
