// The cloud stand-in's public profile: the checks of a profile change (pen name, profile address,
// going private while on a challenge), the profile photo (a multipart upload of a square image
// of one of four types) and the published-works gallery with its groups and order.
const WORK_TYPES = ['book', 'article', 'screenplay', 'poetry', 'short_story', 'essay', 'blog', 'newsletter', 'academic', 'other'];
const PHOTO_TYPES = { 'image/jpeg': 'jpg', 'image/png': 'png', 'image/webp': 'webp', 'image/avif': 'avif' };
const PHOTO_MAX_BYTES = 3 * 1024 * 1024;
const RESERVED_SLUGS = ['admin', 'api', 'help', 'settings', 'support', 'sendrel', 'about', 'login', 'signin'];
const SLUG_CHANGES_PER_MONTH = 5;

function freshProfiles() {
  return {
    challenges: new Map(), // account id -> [{slug, name, end_at?, end_date?, consequence?}]
    slugChanges: new Map(), // account id -> times the slug changed
    avatars: new Map(), // account id -> {bytes, type, version}
    galleries: new Map(), // account id -> {items: [...] } (flat, in order), absent: a fresh gallery
    disabledGalleries: new Set(), // account ids whose gallery answers 404
    uploads: [], // {account, type, size, width, height}
    nextId: 1,
  };
}

let profiles = freshProfiles();

export function resetProfiles() {
  profiles = freshProfiles();
}

/** Width and height of a PNG, JPEG, WebP or AVIF image; null when they cannot be read. */
export function imageSize(bytes, type) {
  const u32 = (at) => bytes.readUInt32BE(at);
  try {
    if (type === 'image/png') {
      if (bytes.toString('latin1', 1, 4) !== 'PNG' || bytes.toString('latin1', 12, 16) !== 'IHDR') return null;
      return { width: u32(16), height: u32(20) };
    }
    if (type === 'image/jpeg') {
      if (bytes[0] !== 0xff || bytes[1] !== 0xd8) return null;
      let at = 2;
      while (at + 9 < bytes.length) {
        if (bytes[at] !== 0xff) return null;
        const marker = bytes[at + 1];
        const length = bytes.readUInt16BE(at + 2);
        // Start-of-frame markers hold the size; 0xC4, 0xC8 and 0xCC are other tables.
        if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
          return { height: bytes.readUInt16BE(at + 5), width: bytes.readUInt16BE(at + 7) };
        }
        at += 2 + length;
      }
      return null;
    }
    if (type === 'image/webp') {
      if (bytes.toString('latin1', 0, 4) !== 'RIFF' || bytes.toString('latin1', 8, 12) !== 'WEBP') return null;
      const chunk = bytes.toString('latin1', 12, 16);
      if (chunk === 'VP8X') return { width: 1 + bytes.readUIntLE(24, 3), height: 1 + bytes.readUIntLE(27, 3) };
      if (chunk === 'VP8L') {
        const bits = bytes.readUInt32LE(21);
        return { width: 1 + (bits & 0x3fff), height: 1 + ((bits >> 14) & 0x3fff) };
      }
      if (chunk === 'VP8 ') return { width: bytes.readUInt16LE(26) & 0x3fff, height: bytes.readUInt16LE(28) & 0x3fff };
      return null;
    }
    if (type === 'image/avif') {
      const at = bytes.indexOf('ispe', 0, 'latin1');
      return at < 0 ? null : { width: u32(at + 8), height: u32(at + 12) };
    }
  } catch {
    return null;
  }
  return null;
}

/** The parts of a multipart/form-data body: [{name, filename, type, data}]. */
export function multipartParts(body, contentType) {
  const boundary = /boundary="?([^";]+)"?/i.exec(contentType ?? '')?.[1];
  if (!boundary || !body) return null;
  const delimiter = Buffer.from(`--${boundary}`);
  const parts = [];
  let at = body.indexOf(delimiter);
  while (at >= 0) {
    const start = at + delimiter.length;
    if (body.toString('latin1', start, start + 2) === '--') break;
    const next = body.indexOf(delimiter, start);
    if (next < 0) return null;
    const part = body.subarray(start + 2, next - 2); // past the CRLF, before the CRLF that ends it
    const split = part.indexOf('\r\n\r\n');
    if (split < 0) return null;
    const head = part.toString('utf8', 0, split);
    const disposition = /content-disposition:([^\r\n]*)/i.exec(head)?.[1] ?? '';
    parts.push({
      name: /\bname="([^"]*)"/.exec(disposition)?.[1] ?? null,
      filename: /\bfilename="([^"]*)"/.exec(disposition)?.[1] ?? null,
      type: /content-type:\s*([^\r\n;]*)/i.exec(head)?.[1]?.trim().toLowerCase() ?? null,
      data: part.subarray(split + 4),
    });
    at = next;
  }
  return parts;
}

function slugProblem(slug) {
  if (typeof slug !== 'string' || slug.length < 3) return 'slug_too_short';
  if (slug.length > 50) return 'slug_too_long';
  if (!/^[A-Za-z0-9_-]+$/.test(slug)) return 'slug_invalid_charset';
  if (!/^[A-Za-z]/.test(slug)) return 'slug_invalid_initial';
  if (RESERVED_SLUGS.includes(slug.toLowerCase())) return 'slug_reserved';
  return null;
}

function penNameProblem(name) {
  if (name === null || name === '') return null;
  if (typeof name !== 'string' || !/^\p{L}[\p{L}.\s'-]*$/u.test(name)) return 'pen_name_invalid_format';
  if ([...name].length > 120) return 'pen_name_too_long';
  return null;
}

const refusal = (code, extra = {}) => ({ status: 400, body: { code, ...extra } });

/**
 * Why a profile change is refused, or null: the account's own checks first, then names another
 * account holds, the monthly limit of address changes, and going private while on challenges.
 */
export function profileRefusal(a, body, accounts) {
  if (!body || typeof body !== 'object') return null;
  const others = accounts.filter((o) => o.id !== a.id);
  if ('pen_name' in body && body.pen_name !== a.pen_name) {
    const problem = penNameProblem(body.pen_name);
    if (problem) return refusal(problem);
    if (body.pen_name && others.some((o) => (o.pen_name ?? '').toLowerCase() === body.pen_name.toLowerCase())) return refusal('pen_name_taken');
  }
  if ('slug' in body && body.slug !== a.slug) {
    const problem = slugProblem(body.slug);
    if (problem) return refusal(problem);
    if (others.some((o) => (o.slug ?? '').toLowerCase() === body.slug.toLowerCase())) return refusal('slug_taken');
    if ((profiles.slugChanges.get(a.id) ?? 0) >= SLUG_CHANGES_PER_MONTH) return { status: 429, body: { code: 'slug_change_rate_limited' } };
  }
  const challenges = profiles.challenges.get(a.id) ?? [];
  if (body.is_public === false && a.is_public && challenges.length > 0 && body.ack_challenge_withdrawal !== true) {
    return { status: 409, body: { code: 'challenge_withdrawal_required', challenges } };
  }
  return null;
}

/** What a change that was accepted does beside the account's fields. */
export function profileAccepted(a, body) {
  if (body && 'slug' in body && body.slug !== a.slug) profiles.slugChanges.set(a.id, (profiles.slugChanges.get(a.id) ?? 0) + 1);
  if (body?.is_public === false && body.ack_challenge_withdrawal === true) profiles.challenges.delete(a.id);
}

/** The avatar's address, relative as the cloud gives it; null without a photo. */
export function avatarUrlOf(a) {
  const avatar = profiles.avatars.get(a.id);
  return avatar ? `/media/avatars/${encodeURIComponent(a.id)}.${PHOTO_TYPES[avatar.type]}?v=${avatar.version}` : null;
}

function galleryOf(a) {
  if (!profiles.galleries.has(a.id)) profiles.galleries.set(a.id, { items: [] });
  return profiles.galleries.get(a.id);
}

/** The gallery as the cloud lists it: top-level items in order, each group with its works. */
function listed(gallery) {
  const shape = (item) => ({ ...item });
  return gallery.items
    .filter((i) => i.publication_group_id === null)
    .map((item) => (item.type === 'group' ? { ...shape(item), publications: gallery.items.filter((w) => w.publication_group_id === item.id).map(shape) } : shape(item)));
}

function workFields(body, item) {
  const out = {};
  if ('title' in body) {
    if (typeof body.title !== 'string' || body.title.trim() === '') return { error: 'title is required' };
    out.title = body.title.trim();
  }
  if ('type' in body && item.type !== 'group') {
    if (!WORK_TYPES.includes(body.type)) return { error: 'unknown type' };
    out.type = body.type;
  }
  if ('publisher' in body) out.publisher = typeof body.publisher === 'string' && body.publisher !== '' ? body.publisher : null;
  if ('publish_year' in body) {
    if (body.publish_year !== null && !Number.isInteger(body.publish_year)) return { error: 'publish_year must be a whole number' };
    out.publish_year = body.publish_year;
  }
  if ('publish_month' in body) {
    if (body.publish_month !== null && !(Number.isInteger(body.publish_month) && body.publish_month >= 1 && body.publish_month <= 12)) return { error: 'publish_month must be 1 to 12' };
    out.publish_month = body.publish_month;
  }
  return { fields: out };
}

export function profileRoutes({ send, signedIn, noteWrite }) {
  const galleryRoute = (handler) =>
    signedIn((a, res, body, url, req) => {
      if (profiles.disabledGalleries.has(a.id)) return send(res, 404, { code: 'not_found' });
      handler(a, res, body, url, req);
    });
  const validation = (res, message) => send(res, 400, { code: 'validation_failed', message });

  const create = (group) =>
    galleryRoute((a, res, body) => {
      noteWrite('POST', group ? '/api/v2/users/me/publication-groups' : '/api/v2/users/me/publications', body);
      const gallery = galleryOf(a);
      const type = group ? 'group' : body?.type;
      if (!group && !WORK_TYPES.includes(type)) return validation(res, 'unknown type');
      const item = { id: `pub-${profiles.nextId++}`, type, title: '', publisher: null, publish_year: null, publish_month: null, publication_group_id: null };
      const { fields, error } = workFields({ title: body?.title, ...(group ? {} : body) }, item);
      if (error) return validation(res, error);
      const groupId = group ? null : (body?.publication_group_id ?? null);
      if (groupId !== null && !gallery.items.some((g) => g.id === groupId && g.type === 'group')) return validation(res, 'no such group');
      gallery.items.push({ ...item, ...fields, type, publication_group_id: groupId });
      send(res, 201, gallery.items.at(-1));
    });

  const update = (group) =>
    galleryRoute((a, res, body, url) => {
      const id = decodeURIComponent(url.pathname.split('/').pop());
      noteWrite('PATCH', url.pathname, body);
      const gallery = galleryOf(a);
      const item = gallery.items.find((i) => i.id === id && (i.type === 'group') === group);
      if (!item) return send(res, 404, { code: 'not_found' });
      const { fields, error } = workFields(body ?? {}, item);
      if (error) return validation(res, error);
      Object.assign(item, fields);
      send(res, 200, item);
    });

  const exact = {
    'POST /api/v2/account/avatar': signedIn((a, res, _body, _url, req) => {
      const parts = multipartParts(req.rawBody, req.headers['content-type']);
      const file = parts?.find((p) => p.name === 'file');
      if (!file) return validation(res, 'a multipart part named file is required');
      if (!(file.type in PHOTO_TYPES)) return send(res, 415, { code: 'unsupported_media_type', message: 'Use PNG, JPEG, WEBP or AVIF.' });
      if (file.data.length > PHOTO_MAX_BYTES) return send(res, 413, { code: 'payload_too_large' });
      const size = imageSize(file.data, file.type);
      if (!size) return validation(res, 'the image could not be read');
      profiles.uploads.push({ account: a.email, type: file.type, size: file.data.length, width: size.width, height: size.height, filename: file.filename });
      if (size.width !== size.height) return send(res, 400, { code: 'avatar_not_square', message: 'Profile photos have to be square.' });
      const version = (profiles.avatars.get(a.id)?.version ?? 0) + 1;
      profiles.avatars.set(a.id, { bytes: Buffer.from(file.data), type: file.type, version });
      send(res, 200, { avatar_url: avatarUrlOf(a) });
    }),
    'DELETE /api/v2/account/avatar': signedIn((a, res) => {
      noteWrite('DELETE', '/api/v2/account/avatar', null);
      profiles.avatars.delete(a.id);
      send(res, 200, { avatar_url: null });
    }),
    'GET /api/v2/users/me/publications': galleryRoute((a, res) => send(res, 200, listed(galleryOf(a)))),
    'POST /api/v2/users/me/publications': create(false),
    'POST /api/v2/users/me/publication-groups': create(true),
    'PATCH /api/v2/users/me/publications/reorder': galleryRoute((a, res, body) => {
      noteWrite('PATCH', '/api/v2/users/me/publications/reorder', body);
      const gallery = galleryOf(a);
      const order = body?.order;
      if (!Array.isArray(order) || order.length !== gallery.items.length) return validation(res, 'order must list every item once');
      const byId = new Map(gallery.items.map((i) => [i.id, i]));
      const seen = new Set();
      for (const entry of order) {
        const item = byId.get(entry?.id);
        const group = entry?.group_id ?? null;
        if (!item || seen.has(item.id)) return validation(res, 'order must list every item once');
        if (group !== null && (item.type === 'group' || byId.get(group)?.type !== 'group')) return validation(res, 'group_id must name a group, and groups are not nested');
        seen.add(item.id);
      }
      gallery.items = order.map((entry) => ({ ...byId.get(entry.id), publication_group_id: entry.group_id ?? null }));
      send(res, 200, listed(gallery));
    }),
  };

  const patterns = [
    { method: 'GET', path: /^\/media\/avatars\/([^/]+)\.(jpg|png|webp|avif)$/, route: (req, res, _body, url) => {
      const id = decodeURIComponent(/^\/media\/avatars\/([^/]+)\./.exec(url.pathname)[1]);
      const avatar = profiles.avatars.get(id);
      if (!avatar) return send(res, 404, { code: 'not_found' });
      res.writeHead(200, { 'content-type': avatar.type, 'content-length': avatar.bytes.length });
      res.end(avatar.bytes);
    } },
    { method: 'PATCH', path: /^\/api\/v2\/users\/me\/publications\/[^/]+$/, route: update(false) },
    { method: 'PATCH', path: /^\/api\/v2\/users\/me\/publication-groups\/[^/]+$/, route: update(true) },
    { method: 'DELETE', path: /^\/api\/v2\/users\/me\/publications\/[^/]+$/, route: galleryRoute((a, res, _body, url) => {
      const id = decodeURIComponent(url.pathname.split('/').pop());
      noteWrite('DELETE', url.pathname, null);
      const gallery = galleryOf(a);
      const item = gallery.items.find((i) => i.id === id);
      if (!item) return send(res, 404, { code: 'not_found' });
      // A group's works stay, at the top level.
      gallery.items = gallery.items.filter((i) => i.id !== id).map((i) => (i.publication_group_id === id ? { ...i, publication_group_id: null } : i));
      send(res, 204);
    }) },
  ];

  return {
    exact,
    match: (method, pathname) => patterns.find((p) => p.method === method && p.path.test(pathname))?.route,
  };
}

export function profileControl(accountByEmail) {
  const accountOf = (body) => {
    const a = accountByEmail(body.email ?? 'ada@sendrel.test');
    if (!a) throw new Error('no such account');
    return a;
  };
  return {
    // The challenges an account is on (going private asks to leave them).
    'POST /profile/challenges': (body) => {
      const a = accountOf(body);
      if (!Array.isArray(body.challenges)) throw new Error('challenges must be a list');
      profiles.challenges.set(a.id, body.challenges);
      return { challenges: body.challenges };
    },
    // The gallery: `items` (flat, in order: {id?, type, title, publisher?, publish_year?,
    // publish_month?, publication_group_id?}) replaces it; `enabled` false makes it answer 404.
    'POST /publications': (body) => {
      const a = accountOf(body);
      if (body.enabled === false) profiles.disabledGalleries.add(a.id);
      if (body.enabled === true) profiles.disabledGalleries.delete(a.id);
      if (body.items !== undefined) {
        if (!Array.isArray(body.items)) throw new Error('items must be a list');
        galleryOf(a).items = body.items.map((i) => ({
          id: i.id ?? `pub-${profiles.nextId++}`,
          type: i.type,
          title: i.title ?? '',
          publisher: i.publisher ?? null,
          publish_year: i.publish_year ?? null,
          publish_month: i.publish_month ?? null,
          publication_group_id: i.publication_group_id ?? null,
        }));
      }
      return { items: galleryOf(a).items };
    },
    'GET /profile': (body) => {
      const a = accountOf(body);
      return { items: galleryOf(a).items, uploads: profiles.uploads, avatar: avatarUrlOf(a), challenges: profiles.challenges.get(a.id) ?? [], slug_changes: profiles.slugChanges.get(a.id) ?? 0 };
    },
  };
}
