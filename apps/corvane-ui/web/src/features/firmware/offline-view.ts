// What the SOFTWARE card of a Wi-Fi device says: the one sentence, tone and action that describe
// its offline update, chosen from the service's status, the last event and the last check.

export type Tone = 'ok' | 'attention' | 'problem' | 'progress' | 'loading' | 'idle';
export type ActionId = 'retry' | 'ask-again' | 'check' | 'update' | 'resume' | 'how';

export interface OfflineView {
  tone: Tone;
  text: string;
  action?: { id: ActionId; label: string };
  progress?: number;
  cancel?: boolean;
}

export interface OfflineEvent {
  device_id?: string;
  phase?: string | null;
  bytes_done?: number | null;
  bytes_total?: number | null;
  device_state?: string | null;
  reason?: string | null;
  from_version?: string | null;
  to_version?: string | null;
  needed_bytes?: number | null;
}

export interface OfflineStatus {
  supported?: boolean;
  unsupported_reason?: string | null;
  gate_reason?: string | null;
  running?: boolean;
  active?: OfflineEvent | null;
  device_state?: string | null;
  device_reason?: string | null;
  from_version?: string | null;
  to_version?: string | null;
  resumable?: boolean;
  cancellable?: boolean;
  server_verdict?: { reason?: string | null; replaces_stop?: boolean } | null;
  last_result?: { result?: string; version?: string | null } | null;
}

export interface CheckAnswer {
  upgrade_available?: boolean;
  to_version?: string | null;
  from_version?: string | null;
  reason?: string | null;
}

export const ENDING_PHASES = ['done', 'up_to_date', 'failed', 'cancelled', 'ready_on_device'];
export const BUSY_STATES = ['receiving', 'need_archives', 'verifying', 'awaiting_confirm', 'staged', 'installing'];

export const endsUpdate = (event: OfflineEvent | null): boolean => event !== null && ENDING_PHASES.includes(String(event.phase));
export const isBusy = (status: OfflineStatus | null): boolean => status !== null && BUSY_STATES.includes(String(status.device_state));

// Debian version order.
function orderOf(c: string | undefined): number {
  if (c === undefined) return 0;
  if (c === '~') return -1;
  if (/[A-Za-z]/.test(c)) return c.charCodeAt(0);
  return c.charCodeAt(0) + 256;
}

function comparePart(a: string, b: string): number {
  let i = 0;
  let j = 0;
  while (i < a.length || j < b.length) {
    // A run of non-digits, character by character (the end and a digit count as 0).
    while ((i < a.length && !/\d/.test(a[i]!)) || (j < b.length && !/\d/.test(b[j]!))) {
      const ca = i < a.length && !/\d/.test(a[i]!) ? orderOf(a[i]) : 0;
      const cb = j < b.length && !/\d/.test(b[j]!) ? orderOf(b[j]) : 0;
      if (ca !== cb) return ca - cb;
      if (i < a.length && !/\d/.test(a[i]!)) i++;
      if (j < b.length && !/\d/.test(b[j]!)) j++;
    }
    let na = '';
    let nb = '';
    while (i < a.length && /\d/.test(a[i]!)) na += a[i++];
    while (j < b.length && /\d/.test(b[j]!)) nb += b[j++];
    const diff = BigInt(na || '0') - BigInt(nb || '0');
    if (diff !== 0n) return diff > 0n ? 1 : -1;
  }
  return 0;
}

function splitVersion(v: string): { epoch: bigint; upstream: string; revision: string } {
  const colon = v.indexOf(':');
  const epochText = colon > 0 && /^\d+$/.test(v.slice(0, colon)) ? v.slice(0, colon) : null;
  const rest = epochText !== null ? v.slice(colon + 1) : v;
  const dash = rest.lastIndexOf('-');
  return {
    epoch: BigInt(epochText ?? '0'),
    upstream: dash >= 0 ? rest.slice(0, dash) : rest,
    revision: dash >= 0 ? rest.slice(dash + 1) : '',
  };
}

export function compareVersions(a: string, b: string): number {
  const x = splitVersion(a);
  const y = splitVersion(b);
  if (x.epoch !== y.epoch) return x.epoch > y.epoch ? 1 : -1;
  return Math.sign(comparePart(x.upstream, y.upstream)) || Math.sign(comparePart(x.revision, y.revision));
}

/** Newer only when both are versions that start with a digit. */
export function isNewer(a: string | null | undefined, b: string | null | undefined): boolean {
  if (!a || !b || !/^\d/.test(a) || !/^\d/.test(b)) return false;
  return compareVersions(a, b) > 0;
}

export function sizeText(bytes: number): string {
  return `${Math.max(1, Math.round(bytes / 1_000_000))} MB`;
}

const retry = { id: 'retry', label: 'Try again' } as const;
const askAgain = { id: 'ask-again', label: 'Ask again' } as const;
const checkAgain = { id: 'check', label: 'Check again' } as const;

export interface ReasonContext {
  version?: string | null;
  installed?: string | null;
  neededBytes?: number | null;
}

/** The sentence of a reason the service gives; null for reasons that have none. */
export function reasonView(reason: string | null | undefined, label: string, ctx: ReasonContext = {}): OfflineView | null {
  const version = ctx.version || 'the update';
  switch (reason) {
    case 'locked':
      return { tone: 'attention', text: `Unlock your ${label} to update it.` };
    case 'not_authorized':
      return { tone: 'attention', text: `Sign in to Corvane with the account on your ${label} (or pair it) to update it.` };
    case 'policy_disabled':
      return { tone: 'idle', text: `Your organization manages updates for this ${label}.` };
    case 'network_update_ready':
      return { tone: 'attention', text: `Your ${label} already downloaded an update — install it on the ${label}.` };
    case 'busy_network_update':
      return { tone: 'attention', text: `Your ${label} is downloading an update over Wi-Fi. Try again when it’s done.`, action: retry };
    case 'busy':
      return { tone: 'attention', text: `Another computer is updating this ${label}. Try again in a little while.`, action: retry };
    case 'no_space':
      return {
        tone: 'problem',
        text: ctx.neededBytes ? `Your ${label} needs ${sizeText(ctx.neededBytes)} free for this update.` : `Your ${label} needs more free space for this update.`,
        action: retry,
      };
    case 'digest_mismatch':
    case 'bad_bundle':
    case 'archive_mismatch':
    case 'download_damaged':
      return { tone: 'problem', text: 'The update got damaged on the way. Try again.', action: retry };
    case 'signature_invalid':
    case 'snapshot_unbound':
    case 'wrong_product':
    case 'not_newer':
      return { tone: 'problem', text: `This update can’t be installed on this ${label}.` };
    case 'user_declined':
      return { tone: 'attention', text: `Plug your ${label} into power, then ask again.`, action: askAgain };
    case 'confirm_timed_out':
    case 'confirm_unavailable':
      return { tone: 'attention', text: `Nobody confirmed on the ${label}.`, action: askAgain };
    case 'power_required':
      return { tone: 'attention', text: `Plug your ${label} into power to install.`, action: askAgain };
    case 'install_failed':
      return {
        tone: 'problem',
        text: `The ${label} couldn’t finish installing ${version}.${ctx.installed ? ` It’s still on ${ctx.installed}.` : ''}`,
        action: retry,
      };
    case 'rolled_back':
      return { tone: 'problem', text: `The update to ${version} didn’t take. Your ${label} couldn’t start with it and went back to its previous system.` };
    case 'server_unavailable':
      return { tone: 'problem', text: 'Couldn’t reach the update server. Check this computer’s internet connection and try again.', action: retry };
    case 'server_busy':
      return { tone: 'attention', text: 'The update server is busy. Try again in a few minutes.', action: retry };
    case 'offers_disabled':
      return { tone: 'idle', text: `Updating from a computer isn’t available yet. Your ${label} updates itself over Wi-Fi.` };
    case 'server_refused':
      return { tone: 'problem', text: 'This update isn’t available to install from a computer yet. Try again later, or update over Wi-Fi.', action: retry };
    case 'not_configured':
      return { tone: 'idle', text: `Corvane can’t update this ${label} from here. Update it over Wi-Fi.` };
    case 'network_update_required':
      return { tone: 'idle', text: `This ${label} needs one update over Wi-Fi before it can update from your computer.`, action: { id: 'how', label: 'How' } };
    case 'device_disconnected':
      return { tone: 'attention', text: `Your ${label} was unplugged. Plug it back in and try again — it picks up where it left off.`, action: retry };
    case 'attest_unavailable':
      return { tone: 'problem', text: `Your ${label} couldn’t vouch for the download. Try again, or update over Wi-Fi.`, action: retry };
    case 'bad_request':
    case 'unsupported_kind':
    case 'stale_transfer':
    case 'incomplete':
    case 'internal':
    case 'unknown_device_reason':
    case 'host_internal':
      return { tone: 'problem', text: `Something went wrong updating your ${label}. Try again.`, action: retry };
    default:
      return null;
  }
}

function eventProgress(event: OfflineEvent): number | undefined {
  const total = event.bytes_total ?? 0;
  if (!(total > 0)) return undefined;
  return Math.min(1, (event.bytes_done ?? 0) / total);
}

export function progressView(event: OfflineEvent, label: string): OfflineView {
  const version = event.to_version || 'the update';
  switch (event.reason) {
    case 'locked':
      return { tone: 'attention', text: `Unlock your ${label} to carry on.`, cancel: true };
    case 'not_authorized':
      return { tone: 'attention', text: `Sign in to Corvane with the account on your ${label} (or pair it) to carry on.`, cancel: true };
    case 'device_disconnected':
      return { tone: 'attention', text: `Plug your ${label} back in — the update picks up where it left off.`, cancel: true };
    case 'server_busy':
      return { tone: 'progress', text: 'The update server is busy. Trying again shortly…', cancel: true };
  }
  const progress = eventProgress(event);
  const withProgress = progress !== undefined ? { progress } : {};
  switch (event.phase) {
    case 'preparing':
      return { tone: 'progress', text: `Checking what your ${label} needs…`, cancel: true };
    case 'downloading':
      return {
        tone: 'progress',
        text: (event.bytes_total ?? 0) > 0 ? `Downloading the update (${sizeText(event.bytes_total!)})…` : 'Downloading the update…',
        ...withProgress,
        cancel: true,
      };
    case 'sending':
      return {
        tone: 'progress',
        text: `Sending to your ${label}… ${Math.floor((progress ?? 0) * 100)}% — keep it plugged in.`,
        ...withProgress,
        cancel: true,
      };
    case 'verifying':
      return { tone: 'progress', text: `Your ${label} is checking the update…`, cancel: true };
    case 'awaiting_confirmation':
      return { tone: 'attention', text: `Confirm on your ${label}: it’s asking to install ${version}.` };
    case 'staging':
      return { tone: 'progress', text: `Your ${label} is getting the update ready…` };
    case 'waiting_for_device':
      return { tone: 'progress', text: `Waiting to hear back from your ${label}…` };
    case 'installing':
      return { tone: 'progress', text: `Installing. Your ${label} will restart — keep it plugged in. This takes a few minutes.` };
    default:
      return { tone: 'progress', text: `Checking what your ${label} needs…` };
  }
}

const readyView = (label: string, version: string | null | undefined): OfflineView => ({
  tone: 'ok',
  text: `Your ${label} has ${version || 'an update'} ready. Install it from Settings → Firmware Update whenever you like.`,
});

/** Before the first event of an update, the status can already say it runs. */
const NO_EVENT: OfflineEvent = {};

export type CheckState = 'idle' | 'checking' | 'failed' | 'done';

export interface ViewInput {
  label: string;
  status: OfflineStatus | null;
  statusFailed: boolean;
  event: OfflineEvent | null;
  /** the event arrived after the status was asked */
  eventAfterStatus: boolean;
  check: CheckAnswer | null;
  checkState: CheckState;
}

function endedView({ label, status, event, eventAfterStatus, check }: ViewInput & { event: OfflineEvent }): OfflineView | null {
  if (!eventAfterStatus && isBusy(status)) return null;
  const installed = status?.from_version ?? null;
  switch (event.phase) {
    case 'done': {
      if (check?.upgrade_available && isNewer(check.to_version, event.to_version)) return null;
      const result = status?.last_result;
      const unsuccessful =
        result != null && result.result !== 'succeeded' && (event.to_version ? result.version === event.to_version : true);
      const agrees = status !== null && !isBusy(status) && !isNewer(installed, event.to_version) && !isNewer(event.to_version, installed) && !unsuccessful;
      if (!eventAfterStatus && !agrees) return null;
      return { tone: 'ok', text: `Updated to ${event.to_version || status?.to_version || 'the new version'}.` };
    }
    case 'ready_on_device':
      return eventAfterStatus ? readyView(label, event.to_version || status?.to_version) : null;
    case 'failed': {
      if (event.to_version && installed && !isNewer(event.to_version, installed)) return null;
      if (!eventAfterStatus && status?.server_verdict?.replaces_stop) return null;
      return reasonView(event.reason, label, { version: event.to_version, installed, neededBytes: event.needed_bytes });
    }
    default:
      return null;
  }
}

/** The card's view: the first rule that applies. */
export function offlineView(input: ViewInput): OfflineView {
  const { label, status, statusFailed, event, eventAfterStatus, check, checkState } = input;
  if (event && !endsUpdate(event)) return progressView(event, label);
  if (statusFailed) return { tone: 'problem', text: `Couldn’t ask your ${label} about updates.`, action: { id: 'retry', label: 'Retry' } };
  if (status === null) return { tone: 'loading', text: `Checking your ${label}…` };
  if (status.running && !eventAfterStatus) return progressView(event ?? NO_EVENT, label);
  if (event && endsUpdate(event)) {
    const ended = endedView({ ...input, event });
    if (ended) return ended;
  }
  const installed = status.from_version ?? null;
  if (status.supported === false) {
    if (status.unsupported_reason === 'needs_wifi_update') {
      return { tone: 'idle', text: `This ${label} needs one update over Wi-Fi before it can update from your computer.`, action: { id: 'how', label: 'How' } };
    }
    if (status.unsupported_reason === 'needs_usb') return { tone: 'idle', text: `Connect your ${label} to this computer with its USB cable to update it.` };
    return { tone: 'idle', text: 'This device doesn’t update from Corvane.' };
  }
  const gate = status.gate_reason ? reasonView(status.gate_reason, label, { version: status.to_version, installed }) : null;
  if (gate) return gate;
  const state = status.device_state;
  if (state === 'staged' && status.device_reason === 'user_declined') {
    if (check?.upgrade_available && isNewer(check.to_version, status.to_version)) {
      return {
        tone: 'attention',
        text: `Update available: ${check.to_version}. It replaces ${status.to_version || 'the update'}, which is waiting on your ${label}.`,
        action: { id: 'update', label: 'Update from this computer' },
      };
    }
    return readyView(label, status.to_version);
  }
  if (state === 'staged' || state === 'installing') {
    return { tone: 'progress', text: `Installing. Your ${label} will restart — keep it plugged in. This takes a few minutes.` };
  }
  if (state === 'awaiting_confirm') {
    if (status.device_reason === 'staging') return { tone: 'progress', text: `Your ${label} is getting the update ready…` };
    return { tone: 'attention', text: `Confirm on your ${label}: it’s asking to install ${status.to_version || 'the update'}.` };
  }
  if (status.resumable) {
    return {
      tone: 'attention',
      text:
        state === 'verifying'
          ? `Your ${label} is checking an update sent from a computer. Resume to see it through.`
          : `An update to your ${label} stopped partway. Resume picks it up where it left off.`,
      action: { id: 'resume', label: 'Resume' },
      ...(status.cancellable ? { cancel: true } : {}),
    };
  }
  if (status.cancellable) {
    const verdict = status.server_verdict?.reason ? reasonView(status.server_verdict.reason, label, { version: status.to_version, installed }) : null;
    return {
      tone: verdict?.tone ?? 'attention',
      text: verdict?.text ?? `An update to your ${label} stopped partway.`,
      action: checkAgain,
      cancel: true,
    };
  }
  if (state === 'failed' && ['confirm_timed_out', 'confirm_unavailable', 'power_required', 'user_declined'].includes(String(status.device_reason))) {
    const reason = reasonView(status.device_reason, label);
    if (reason) return reason;
  }
  const last = status.last_result;
  if (last?.result === 'failed' && last.version && (!installed || isNewer(last.version, installed))) {
    return reasonView('install_failed', label, { version: last.version, installed })!;
  }
  if (last?.result === 'rolled_back' && !isNewer(installed, last.version)) {
    return reasonView('rolled_back', label, { version: last.version })!;
  }
  if (checkState === 'failed') return { tone: 'problem', text: `Couldn’t check for updates for your ${label}.`, action: checkAgain };
  if (checkState === 'checking' || check === null) return { tone: 'loading', text: `Checking for updates for your ${label}…` };
  const checked = check.reason ? reasonView(check.reason, label, { version: check.to_version, installed: check.from_version ?? installed }) : null;
  if (checked) return checked.action?.id === 'retry' ? { ...checked, action: checkAgain } : checked;
  if (check.upgrade_available && check.to_version) {
    return {
      tone: 'attention',
      text: `Update available: ${check.to_version}. Install it from this computer — your ${label} doesn’t need Wi-Fi.`,
      action: { id: 'update', label: 'Update from this computer' },
    };
  }
  const current = check.from_version || installed;
  return { tone: 'ok', text: current ? `Your ${label} is up to date (${current}).` : `Your ${label} is up to date.`, action: checkAgain };
}

/** Whether a check may run now. */
export function checkAllowed(status: OfflineStatus | null): boolean {
  if (!status || status.supported === false || status.gate_reason || status.running) return false;
  const state = status.device_state;
  return (
    state === 'idle' ||
    state === 'failed' ||
    (state === 'staged' && status.device_reason === 'user_declined') ||
    (status.cancellable === true && status.resumable !== true)
  );
}

/** The words of a text without its numbers: the card reveals a text again only when these change. */
export const wordsOf = (text: string): string => text.replace(/\d+/g, '#');
