// The process's one feature-availability store, asking the cloud's capabilities; a session that
// ends clears it, whichever page is open.
import { cloud, desktopCloud } from '../../cloud';
import { FeatureAvailabilityStore } from './feature-availability';

export const featureAvailability = new FeatureAvailabilityStore({
  fetchFeatures: async () => (await desktopCloud.getSystemCapabilities()).features,
  now: () => Date.now(),
});

cloud.session.subscribe(() => {
  if (cloud.session.load() === null) featureAvailability.clear();
});
