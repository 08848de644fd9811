// Update channel labels, shared by the firmware page and the preferences page's app-update channel.
export type ChannelName = 'release' | 'beta' | 'alpha';

export const CHANNEL_LABELS: Readonly<Record<ChannelName, string>> = { release: 'Release', beta: 'Beta', alpha: 'Alpha' };

export const CHANNEL_OPTIONS: readonly { value: ChannelName; label: string }[] = (['release', 'beta', 'alpha'] as const).map((value) => ({
  value,
  label: CHANNEL_LABELS[value],
}));

/** "the beta channel" */
export function channelPhrase(channel: ChannelName): string {
  return `the ${CHANNEL_LABELS[channel].toLowerCase()} channel`;
}
