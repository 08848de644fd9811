// The station's calls over this page's service link.
import { apis, factoryApi } from '../../daemon';
import { chooseFolder } from '../../host/file-dialogs';
import type { StationCalls } from './factory-station';
import { unitDevices } from './unit-check';

export const stationCalls: StationCalls = {
  listDevices: async () => unitDevices(await apis.devices.list()),
  rescan: () => apis.devices.rescan(),
  radioStatus: async (deviceId) => (await apis.devices.bleRadioStatus(deviceId)) as never,
  diag: async (deviceId) => (await apis.devices.diag(deviceId)) as never,
  verify: async (serial) => (await factoryApi.verify(serial, null, null)) as never,
  wizardStart: (serial) => factoryApi.wizardStart(serial),
  wizardStep: (runId, step) => factoryApi.wizardStep(runId, step),
  wizardShip: (runId) => factoryApi.wizardShip(runId),
  wizardFinish: (runId, confirmed) => factoryApi.wizardFinish(runId, confirmed),
  settingsGet: () => factoryApi.settingsGet(),
  settingsSet: (settings) => factoryApi.settingsSet(settings),
  recordsListFiltered: (limit, serial, disposition, from, to) => factoryApi.recordsListFiltered(limit, serial, disposition, from, to),
  exportSummary: (serial, disposition, from, to) => factoryApi.exportSummary(serial, disposition, from, to),
  syncStatus: () => factoryApi.syncStatus(),
  chooseFolder: () => chooseFolder('Records export directory'),
};
