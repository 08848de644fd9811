// The rate feeds of this window, over its shared device streams: every typing-speed view in the
// window reads the same stores.
import { sharedDeviceStream } from '../../daemon';
import { RateFeeds } from './rate-feed';

export const windowRateFeeds = new RateFeeds(sharedDeviceStream);
