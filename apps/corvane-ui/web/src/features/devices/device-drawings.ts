// The writing devices' drawings, each in a chunk of its own that a page loads only when it shows
// one (they are not needed for the first screen).
import { lazy } from 'react';

export const LazyNimboDevice = lazy(() => import('./nimbo-device'));
export const LazyMarrowinDevice = lazy(() => import('./marrowin-device'));
export const LazySmartHearthdeckDevice = lazy(() => import('./smart-hearthdeck-device'));
