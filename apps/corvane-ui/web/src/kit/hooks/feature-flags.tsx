import { createContext, useContext } from 'react';

export const FEATURE_FLAG_NAMES = [
  'webdav_sync',
  'backfill_progress',
  'device_pin',
  'cx_consent',
  'authorship_cert',
  'publication_work_types',
  'nimbo_tier1_layouts',
  'eink_tier2_layouts',
  'display_language',
  'typing_speed',
] as const;

export type FeatureFlagName = (typeof FEATURE_FLAG_NAMES)[number];
export type FeatureFlags = Record<FeatureFlagName, boolean>;

export const ALL_FLAGS_OFF: FeatureFlags = Object.freeze(
  Object.fromEntries(FEATURE_FLAG_NAMES.map((n) => [n, false])) as FeatureFlags,
);

const FeatureFlagsContext = createContext<FeatureFlags>(ALL_FLAGS_OFF);

export const FeatureFlagsProvider = FeatureFlagsContext.Provider;

export function useFeatureFlags(): FeatureFlags {
  return useContext(FeatureFlagsContext);
}
