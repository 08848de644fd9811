// The host slots: which operating system each computer the Tallowmere types into runs.
import * as RadixRadio from '@radix-ui/react-radio-group';
import { useEffect, useRef, useState } from 'react';
import { StepFrame } from './step-frame';
import type { WizardServices } from './services';
import { OS_CHOICES, osLabel, slotDetail, slotGroupLabel, slotName, slotsOf, type Slot } from './steps';

interface Props {
  number: number;
  deviceId: string | null;
  hostOs: string;
  services: WizardServices;
  onNext: () => void;
}

export function SlotsStep({ number, deviceId, hostOs, services, onNext }: Props) {
  const eyebrow = `Step ${number} — Hosts`;
  const title = 'Tell each host its OS.';
  if (deviceId === null) {
    return (
      <StepFrame eyebrow={eyebrow} title={title} onMain={onNext} testId="onboarding-slots">
        <p className="qm-onb-text">No Tallowmere is connected. This setting is in Connections. Corvane detects a device when it connects.</p>
      </StepFrame>
    );
  }
  return (
    <StepFrame eyebrow={eyebrow} title={title} onMain={onNext} onSkip={onNext} testId="onboarding-slots">
      <SlotList key={deviceId} deviceId={deviceId} hostOs={hostOs} services={services} />
    </StepFrame>
  );
}

function SlotList({ deviceId, hostOs, services }: { deviceId: string; hostOs: string; services: WizardServices }) {
  const [slots, setSlots] = useState<Slot[] | null>(null);
  const shown = useRef(true);

  const read = () =>
    services.listSlots(deviceId).then(
      (answer) => {
        if (shown.current) setSlots(slotsOf(answer));
      },
      () => {
        if (shown.current) setSlots((current) => current ?? []);
      },
    );

  useEffect(() => {
    shown.current = true;
    void read();
    return () => {
      shown.current = false;
    };
    // one read per device; the key remounts the list for another
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const choose = (slotIndex: number, osProfile: string) => {
    setSlots((current) => current?.map((s) => (s.slot_index === slotIndex ? { ...s, os_profile: osProfile } : s)) ?? current);
    services.setSlotProfile(deviceId, slotIndex, osProfile).catch(() => {
      if (shown.current) void read();
    });
  };

  return (
    <>
      <p className="qm-onb-text">
        {`Tallowmere supports four hosts: one USB connection and three Bluetooth slots. Each slot’s OS sets its modifier mapping (⌘ vs Ctrl) and writer-action shortcuts. Corvane detected ${osLabel(hostOs)} for this computer.`}
      </p>
      {slots === null ? (
        <p className="qm-onb-text" role="status">
          Reading slots…
        </p>
      ) : (
        <ul className="qm-onb-slots">
          {slots.map((slot) => (
            <li key={slot.slot_index} className="qm-onb-slot" data-testid={`slot-${slot.slot_index}`}>
              <div className="qm-onb-slot-text">
                <span className="qm-onb-slot-name">{slotName(slot)}</span>
                <span className="qm-onb-slot-detail">{slotDetail(slot, hostOs)}</span>
              </div>
              <RadixRadio.Root
                className="qm-onb-os-group"
                aria-label={slotGroupLabel(slot)}
                orientation="horizontal"
                value={slot.os_profile}
                disabled={slot.state === 'empty'}
                onValueChange={(value) => choose(slot.slot_index, value)}
              >
                {OS_CHOICES.map((choice) => (
                  <RadixRadio.Item
                    key={choice.value}
                    className="qm-onb-os qm-focus"
                    value={choice.value}
                    data-testid={`slot-${slot.slot_index}-os-${choice.value}`}
                  >
                    {choice.label}
                  </RadixRadio.Item>
                ))}
              </RadixRadio.Root>
            </li>
          ))}
        </ul>
      )}
      <p className="qm-onb-note">Empty Bluetooth slots request an OS on pairing. All values are editable in Connections.</p>
    </>
  );
}
