// What the account views say about a failed cloud request, its field errors, and the file name
// of a download.
import { ApiError as SessionApiError, isRecord } from './errors';
import { ApiError as RestApiError } from './rest-request';
import { WebRedirectError } from './web-redirect';

type CodeText = string | ((subject: string | null) => string);

const withSubject = (with_: (s: string) => string, without: string) => (subject: string | null) => (subject ? with_(subject) : without);

export const GENERAL_CODE_TEXTS: Record<string, CodeText> = {
  csrf_failed: 'Your session was reset. Refresh the page and try again.',
  unauthorized: "You're signed out. Sign in again.",
  forbidden: "You don't have permission to do that.",
  not_found: withSubject((s) => `We couldn't find that ${s}.`, "We couldn't find that."),
  gone: withSubject((s) => `That ${s} is no longer available.`, "That's no longer available."),
  slug_taken: 'That web address is already in use.',
  wrong_code: "That code didn't match. Check the text message and try again.",
  code_expired: 'That code has expired. Send a new one and try again.',
  invalid_title: "That title isn't valid.",
  invalid_body: "That didn't go through. Try again.",
  rate_limited: 'Too many requests. Slow down and try again.',
  validation_failed: 'Check the details you entered and try again.',
  shred_locked: 'This draft is past its shred deadline.',
  conflict: withSubject((s) => `Someone else changed this ${s}. Refresh to see their edits.`, 'Someone else changed this. Refresh to see their edits.'),
  payload_too_large: withSubject((s) => `That ${s} is too large to save.`, "That's too large to save."),
  already_moving: 'This draft is already being moved to a device.',
  no_device_to_move_to: "You don't have a device that can receive this draft.",
  document_not_device_compatible: "This draft can't be sent to a Quillmoor device. Copy its text into a new draft, then move that one.",
  device_not_move_capable: "That device can't receive moved drafts.",
  device_not_found: "That device isn't on your account anymore.",
  already_in_folder: 'The draft is already in that folder.',
  unrenderable: withSubject(
    (s) => `This ${s} can't be rendered in that format. Try another format, or contact support if it keeps happening.`,
    "That can't be rendered in that format. Try another format, or contact support if it keeps happening.",
  ),
  renderer_unavailable: 'Rendering is busy right now. Try again in a moment.',
  render_timeout: 'Rendering took too long. Try again in a moment.',
  render_failed: 'Rendering failed. Try again in a moment.',
  not_implemented: "That isn't available right now.",
};

/** Texts a subject has of its own, before the general table. */
const SUBJECT_CODE_TEXTS: Record<string, Record<string, string>> = {
  draft: { gone: 'That draft has been shredded.' },
};

export interface ErrorTextOptions {
  subject?: string;
  /** The caller's own texts by code, looked up first. */
  codes?: Record<string, string>;
  fallback?: string;
}

const DEFAULT_FALLBACK = 'Something went wrong.';
const CODE_WORD = /^[a-z][a-z0-9_]*$/;

const nonEmpty = (value: unknown): value is string => typeof value === 'string' && value !== '';

function isApiError(error: unknown): error is { status: number; body: unknown; message: string } {
  return error instanceof RestApiError || error instanceof SessionApiError;
}

function codeText(code: string, options: ErrorTextOptions, fallback: string): string {
  if (!CODE_WORD.test(code)) return code;
  const subject = options.subject ?? null;
  const own = options.codes?.[code] ?? (subject ? SUBJECT_CODE_TEXTS[subject]?.[code] : undefined);
  if (own !== undefined) return own;
  const general = GENERAL_CODE_TEXTS[code];
  if (general === undefined) return fallback;
  return typeof general === 'string' ? general : general(subject);
}

/** The text for a failed cloud request; null for a web redirect (its dialog says it all). */
export function cloudErrorText(error: unknown, options: ErrorTextOptions = {}): string | null {
  const fallback = options.fallback ?? DEFAULT_FALLBACK;
  if (error instanceof WebRedirectError) return null;
  if (isApiError(error) && isRecord(error.body)) {
    const body = error.body;
    const listed = body['_errors'];
    const first = Array.isArray(listed) ? listed[0] : listed;
    if (nonEmpty(first)) return first;
    if (nonEmpty(body['message'])) return body['message'];
    if (nonEmpty(body['detail'])) return body['detail'];
    const code = nonEmpty(body['code']) ? body['code'] : nonEmpty(body['error']) ? body['error'] : null;
    if (code !== null) return codeText(code, options, fallback);
    return error.message;
  }
  if (error instanceof Error && error.message !== '') return error.message;
  if (isRecord(error) && nonEmpty(error['message'])) return error['message'];
  if (nonEmpty(error)) return error;
  return fallback;
}

/** Every key of the body with a text or list of texts; a nested object gives "key.inner". */
export function cloudFieldErrors(error: unknown): Record<string, string[]> | null {
  if (!isApiError(error) || !isRecord(error.body)) return null;
  const out: Record<string, string[]> = {};
  const texts = (value: unknown): string[] | null => {
    if (typeof value === 'string') return [value];
    if (Array.isArray(value) && value.every((v) => typeof v === 'string')) return value as string[];
    return null;
  };
  for (const [key, value] of Object.entries(error.body)) {
    const own = texts(value);
    if (own) out[key] = own;
    else if (isRecord(value) && key !== '_errors') {
      for (const [inner, innerValue] of Object.entries(value)) {
        const nested = texts(innerValue);
        if (nested) out[`${key}.${inner}`] = nested;
      }
    }
  }
  return Object.keys(out).length === 0 ? null : out;
}

/** The file name a Content-Disposition header gives, or null. */
export function downloadFileName(disposition: string | null): string | null {
  if (!disposition) return null;
  let name: string | null = null;
  const extended = /filename\*\s*=\s*utf-8''([^;]+)/i.exec(disposition);
  if (extended) {
    try {
      name = decodeURIComponent(extended[1]!.trim());
    } catch {
      name = null;
    }
  }
  if (name === null) {
    const quoted = /filename\s*=\s*"((?:[^"\\]|\\.)*)"/i.exec(disposition);
    const bare = /filename\s*=\s*([^;"\s][^;]*)/i.exec(disposition);
    if (quoted) name = quoted[1]!.replace(/\\(.)/g, '$1');
    else if (bare) name = bare[1]!;
  }
  if (name === null) return null;
  const cleaned = name.replace(/[/\\]/g, '_').trim();
  return cleaned === '' ? null : cleaned;
}

export const CLOUD_ERROR_TOAST_MS = 6_000;

export interface ErrorToastOptions extends ErrorTextOptions {
  closable?: boolean;
}

/** Shows the error text for 6 s (nothing for a web redirect); closable only when asked. */
export function cloudErrorToast(
  toast: { enqueueToast(text: string, options: { status: 'error'; duration: number; closable: boolean }): string },
  error: unknown,
  options: ErrorToastOptions = {},
): string | null {
  const text = cloudErrorText(error, options);
  if (text === null) return null;
  return toast.enqueueToast(text, { status: 'error', duration: CLOUD_ERROR_TOAST_MS, closable: options.closable ?? false });
}
