// The process's one feature-availability store, asking the cloud's capabilities.
import { desktopCloud } from '../../cloud';
import { FeatureAvailabilityStore } from './feature-availability';

export const featureAvailability = new FeatureAvailabilityStore({
  fetchFeatures: async () => (await desktopCloud.getSystemCapabilities()).features,
  now: () => Date.now(),
});
