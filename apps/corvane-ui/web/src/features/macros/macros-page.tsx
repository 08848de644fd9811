// The "/macros" route: the macros view on the active device, its selection in the address.
import { useNavigate, useSearch } from '@tanstack/react-router';
import { useDaemon } from '../../app/daemon-seam';
import { useDeviceLimits } from '../devices/use-device-limits';
import { deviceStepLimit } from './macro-model';
import { MacrosView, type MacrosApis } from './macros-view';

export function MacrosPage() {
  const { activeDeviceId, connectEpoch, apis } = useDaemon();
  const limits = useDeviceLimits();
  const search = useSearch({ strict: false }) as { macro?: string };
  const navigate = useNavigate();
  return (
    <MacrosView
      deviceId={activeDeviceId}
      connectEpoch={connectEpoch}
      apis={apis as unknown as MacrosApis}
      stepLimit={deviceStepLimit(limits)}
      selectedId={search.macro}
      onSelect={(macro) => void navigate({ to: '/macros', search: macro === undefined ? {} : { macro } } as never)}
    />
  );
}
