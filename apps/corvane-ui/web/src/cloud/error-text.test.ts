import { describe, expect, it, vi } from 'vitest';
import { desktopRestClient, webRedirects } from './desktop-client';
import { ApiError as SessionApiError } from './errors';
import { cloudErrorText, cloudErrorToast, cloudFieldErrors, downloadFileName, GENERAL_CODE_TEXTS } from './error-text';
import { ApiError } from './rest-request';
import { HttpAnswer } from '../host/http';
import { WebRedirectError } from './web-redirect';
import { failureOf, cloudConnectionsSchema } from './wire-schemas';

const coded = (code: string) => new ApiError(400, { code });

describe('the error text of an account view', () => {
  it.each([
    ['not_found', undefined, "We couldn't find that."],
    ['not_found', 'draft', "We couldn't find that draft."],
    ['gone', undefined, "That's no longer available."],
    ['gone', 'draft', 'That draft has been shredded.'],
    ['gone', 'keymap', 'That keymap is no longer available.'],
    ['conflict', 'keymap', 'Someone else changed this keymap. Refresh to see their edits.'],
    ['conflict', undefined, 'Someone else changed this. Refresh to see their edits.'],
    ['payload_too_large', 'avatar', 'That avatar is too large to save.'],
    ['payload_too_large', undefined, "That's too large to save."],
    ['unrenderable', 'draft', "This draft can't be rendered in that format. Try another format, or contact support if it keeps happening."],
    ['unrenderable', undefined, "That can't be rendered in that format. Try another format, or contact support if it keeps happening."],
    ['csrf_failed', 'draft', 'Your session was reset. Refresh the page and try again.'],
    ['unauthorized', undefined, "You're signed out. Sign in again."],
    ['not_implemented', undefined, "That isn't available right now."],
  ])('code %s with subject %s', (code, subject, text) => {
    expect(cloudErrorText(coded(code), { subject })).toBe(text);
  });

  it('every code of the table has a text with and without a subject', () => {
    for (const code of Object.keys(GENERAL_CODE_TEXTS)) {
      expect(cloudErrorText(coded(code), { subject: 'draft' })).not.toBe('Something went wrong.');
      expect(cloudErrorText(coded(code))).not.toBe('Something went wrong.');
    }
  });

  it.each([
    ['the caller’s code first', new ApiError(403, { code: 'forbidden' }), { codes: { forbidden: 'Not yours.' } }, 'Not yours.'],
    ['an unknown code word gives the fallback', coded('pen_name_taken'), { fallback: 'Failed to save changes.' }, 'Failed to save changes.'],
    ['a code that is not a word is shown as it is', coded('Pen name is taken'), {}, 'Pen name is taken'],
    ['`error` when there is no `code`', new ApiError(429, { error: 'rate_limited' }), {}, 'Too many requests. Slow down and try again.'],
    ['`_errors` first', new ApiError(400, { _errors: ['First.', 'Second.'], message: 'M' }), {}, 'First.'],
    ['`_errors` as a text', new ApiError(400, { _errors: 'Only.' }), {}, 'Only.'],
    ['`message` before `detail`', new ApiError(400, { message: 'M', detail: 'D', code: 'forbidden' }), {}, 'M'],
    ['`detail`', new ApiError(400, { detail: 'D' }), {}, 'D'],
    ['an object body without texts: the error message', new ApiError(500, {}), {}, 'API error 500'],
    ['the session layer’s ApiError too', new SessionApiError(403, { code: 'forbidden' }), {}, "You don't have permission to do that."],
    ['a plain error', new Error('offline'), {}, 'offline'],
    ['an object with a message', { message: 'odd' }, {}, 'odd'],
    ['a text', 'plain', {}, 'plain'],
    ['nothing', null, {}, 'Something went wrong.'],
  ])('%s', (_name, error, options, text) => {
    expect(cloudErrorText(error, options)).toBe(text);
  });

  it('a web redirect has no text and no toast', () => {
    const toast = { enqueueToast: vi.fn(() => 'id') };
    const redirect = new WebRedirectError('https://x/device/sync', 'Connect Dropbox');
    expect(cloudErrorText(redirect)).toBeNull();
    expect(cloudErrorToast(toast, redirect)).toBeNull();
    cloudErrorToast(toast, coded('forbidden'));
    expect(toast.enqueueToast).toHaveBeenCalledWith("You don't have permission to do that.", { status: 'error', duration: 6000, closable: false });
  });

  it('field errors: texts and lists, nested keys with a point', () => {
    const error = new ApiError(400, { email: 'Taken.', password: ['Short.', 'Common.'], address: { city: ['Unknown.'] }, _errors: ['x'], count: 3 });
    expect(cloudFieldErrors(error)).toEqual({ email: ['Taken.'], password: ['Short.', 'Common.'], 'address.city': ['Unknown.'], _errors: ['x'] });
    expect(cloudFieldErrors(new ApiError(400, { count: 3 }))).toBeNull();
  });
});

describe('download file names', () => {
  it.each([
    [`attachment; filename*=utf-8''a%2Fb%20c.txt; filename="fallback.txt"`, 'a_b c.txt'],
    [`attachment; filename*=utf-8''bad%E0%A4; filename="fallback.txt"`, 'fallback.txt'],
    ['attachment; filename="say \\"hi\\".md"', 'say "hi".md'],
    ['attachment; filename=plain.docx', 'plain.docx'],
    ['attachment; filename="  "', null],
    ['inline', null],
    [null, null],
  ])('%s → %s', (header, name) => {
    expect(downloadFileName(header)).toBe(name);
  });
});

describe('the desktop client', () => {
  const origin = 'https://api.sendrel.test';
  function client(answer: { response: HttpAnswer; body?: unknown }) {
    const cloudRequest = vi.fn(async () => answer);
    const redirects = webRedirects();
    return { cloudRequest, redirects, rest: desktopRestClient({ origin: `${origin}/`, cloudRequest, redirects }) };
  }

  it('a 403 body the request function already read still reaches the caller with its code', async () => {
    const { rest } = client({ response: new HttpAnswer(403, [['content-type', 'application/json']], null), body: { code: 'challenge_withdrawal_required' } });
    const error = await rest.updateProfile({ pen_name: 'x' }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status: 403, body: { code: 'challenge_withdrawal_required' } });
  });

  it('a relative avatar address gets the cloud origin; settings and fieldset come with the values', async () => {
    const body = new TextEncoder().encode(JSON.stringify({ avatar_url: '/media/a.png', values: { font_size: 'small', blank_screensaver: true } }));
    const { rest, cloudRequest } = client({ response: new HttpAnswer(200, [], body) });
    expect((await rest.getProfile()).avatar_url).toBe(`${origin}/media/a.png`);
    expect(cloudRequest).toHaveBeenCalledWith(`${origin}/api/v2/account/profile`, expect.objectContaining({ method: 'GET' }));
    const settings = await rest.getDeviceSettings('nimbo');
    expect(settings.settings).toEqual({ font_size: 'small', blank_screensaver: true });
    expect(settings.fieldset).toEqual(['font_size', 'blank_screensaver']);
  });

  it('a write goes out once: the page’s own cookies start no CSRF priming', async () => {
    document.cookie = 'qm-theme=dark';
    const { rest, cloudRequest } = client({ response: new HttpAnswer(200, [], new TextEncoder().encode('{}')) });
    await rest.updateProfile({ timezone: 'UTC' });
    expect(cloudRequest).toHaveBeenCalledTimes(1);
    expect(cloudRequest).toHaveBeenCalledWith(`${origin}/api/v2/account/profile`, expect.objectContaining({ method: 'PATCH', body: '{"timezone":"UTC"}' }));
  });

  it.each([
    ['dropbox', 'Connect Dropbox'],
    ['google', 'Connect Google Drive'],
    ['microsoft', 'Connect OneDrive'],
    ['box', 'Connect box'],
  ])('connectCloud %s tells the handler and raises "%s" without a request', async (service, heading) => {
    const { rest, cloudRequest, redirects } = client({ response: new HttpAnswer(200, [], null) });
    const told = vi.fn();
    redirects.install(told);
    const error = await rest.connectCloud(service, {}).catch((e: unknown) => e);
    expect(error).toMatchObject({ url: `${origin}/device/sync`, heading });
    expect(told).toHaveBeenCalledWith(error);
    expect(cloudRequest).not.toHaveBeenCalled();
  });
});

describe('wire vocabularies', () => {
  it('an unknown failure code is failed with the action resync', () => {
    expect(failureOf('brand_new')).toEqual({ code: 'unknown', status: 'failed', action: 'resync' });
    expect(failureOf('storage_is_full')).toMatchObject({ status: 'failed', action: 'free_space' });
  });

  it('a null sync_details parses; a cta outside the actions reads as absent', () => {
    const parsed = cloudConnectionsSchema.parse({
      connections: [
        { service: 'dropbox', connected_as: 'ada@x', sync_details: null },
        {
          service: 'webdav',
          connected_as: null,
          sync_details: { last_sync_at: 't', next_retry_at: 't', last_errors: [{ code: 'x', happened_at: 't', requires_action_from_user: true, cta: 'explode' }] },
        },
      ],
    });
    expect(parsed.connections[0]!.sync_details).toBeNull();
    expect(parsed.connections[1]!.sync_details!.last_errors[0]!.cta).toBeUndefined();
  });
});
