import { describe, expect, it, vi } from 'vitest';
import type { TestSummary } from './score';
import { cardContent, dialSvg, DIAL_CLIP_ID, inlineThemeVariables } from './share-card';
import { hostShareIntegration, osOf, SHARE_LABELS, ShareCancelledError, shareResult, shareText, type ShareIntegration } from './share-result';

const summary = (over: Partial<TestSummary> = {}): TestSummary => ({
  durationS: 60,
  timeMs: 60_000,
  averageWpm: 71.6,
  peak: { wpm: 88.4, atMs: 20_000 },
  accuracy: 0.968,
  words: 70,
  misses: 2,
  corrections: 3,
  marks: [],
  paceWpm: [],
  shape: 'even',
  ...over,
});

describe('share text and card content', () => {
  it.each([
    [summary(), 'unknown', 'I just typed 72 wpm — one minute typing test, 88 wpm peak, 97% accuracy. Quillmoor Corvane · https://quillmoor.com/'],
    [summary({ durationS: 30 }), 'tallowmere', 'I just typed 72 wpm on my Tallowmere — thirty seconds typing test, 88 wpm peak, 97% accuracy. Quillmoor Corvane · https://quillmoor.com/'],
    [summary({ averageWpm: 0, peak: { wpm: 0, atMs: 60_000 }, words: 0 }), 'unknown', 'I just typed 0 wpm — one minute typing test, 0 wpm peak, 97% accuracy. Quillmoor Corvane · https://quillmoor.com/'],
    [summary({ durationS: 180, peak: null, accuracy: null }), 'unknown', 'I just typed 72 wpm — three minutes typing test. Quillmoor Corvane · https://quillmoor.com/'],
  ] as const)('%#', (s, keyboard, text) => expect(shareText(s, keyboard)).toBe(text));

  it('fills the card from the summary, the keyboard and the finish time', () => {
    const content = cardContent(summary(), 'tallowmere', new Date(2026, 2, 3, 14, 5));
    expect(content).toMatchObject({
      title: 'Typing speed test',
      subtitle: 'One minute · Typed on my Tallowmere',
      date: 'Tuesday 3 March at 14:05',
      average: '72',
      footerLeft: 'Quillmoor Corvane',
      footerRight: 'https://quillmoor.com/',
    });
    expect(content.stats).toEqual([
      { label: 'PEAK', value: '88' },
      { label: 'ACCURACY', value: '97%' },
      { label: 'WORDS', value: '70' },
    ]);
    expect(cardContent(summary({ peak: null, accuracy: null }), 'unknown', new Date()).stats.map((s) => s.value)).toEqual(['—', '—', '70']);
    expect(cardContent(summary({ peak: { wpm: 0, atMs: 60_000 } }), 'unknown', new Date()).stats[0]!.value).toBe('0');
  });

  it('inlines theme variables: the document value, else the fallback, else transparent', () => {
    const values: Record<string, string> = { '--qm-base': ' #101010 ' };
    const art = '<a fill="var(--qm-base, #fff)"/><b fill="var(--qm-x, #123456)"/><c fill="var(--qm-y)"/>';
    expect(inlineThemeVariables(art, (n) => values[n] ?? '')).toBe('<a fill="#101010"/><b fill="#123456"/><c fill="transparent"/>');
    const svg = dialSvg(60, () => '');
    expect(svg).toContain(`id="${DIAL_CLIP_ID}"`);
    expect(svg).toContain(`url(#${DIAL_CLIP_ID})`);
    expect(svg).not.toContain('var(');
    expect(svg).not.toContain('__CLIP__');
  });
});

describe('sharing', () => {
  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'windows'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'macos'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'other'],
    ['WINDOWS', 'windows'],
  ])('%s is %s', (ua, os) => expect(osOf(ua)).toBe(os));

  function fake(os: ShareIntegration['os'], over: Partial<ShareIntegration> = {}) {
    const calls: string[] = [];
    const integration: ShareIntegration = {
      os,
      renderCard: async () => 'iVBORw0KGgo=',
      writeImage: async (stem, _png, destination) => {
        calls.push(`write ${stem} ${destination}`);
        return `/x/${stem}.png`;
      },
      shareFile: async (path, options) => {
        calls.push(`share ${path} ${options.title}`);
        return 'shown';
      },
      revealInDir: async (path) => void calls.push(`reveal ${path}`),
      copyText: async (text) => {
        calls.push(`copy ${text}`);
        return true;
      },
      ...over,
    };
    return { integration, calls };
  }
  const fail = () => Promise.reject(new Error('boom'));

  it.each([
    ['other: saved to Downloads and revealed', fake('other'), 'saved', ['write typing-test downloads', 'reveal /x/typing-test.png']],
    ['other: a failing reveal still saved', fake('other', { revealInDir: fail }), 'saved', ['write typing-test downloads']],
    ['other: a failing write copies', fake('other', { writeImage: fail }), 'copied', ['copy T']],
    ['windows: shown in the sheet', fake('windows'), 'shown', ['write typing-test cache', 'share /x/typing-test.png Typing test result']],
    ['windows: cancelled', fake('windows', { shareFile: () => Promise.reject(new ShareCancelledError()) }), 'cancelled', ['write typing-test cache']],
    ['windows: a failing write copies', fake('windows', { writeImage: fail }), 'copied', ['copy T']],
    ['a failing render copies', fake('windows', { renderCard: fail }), 'copied', ['copy T']],
    ['nothing copied fails', fake('other', { renderCard: fail, copyText: async () => false }), 'failed', []],
  ] as const)('%s', async (_, { integration, calls }, outcome, seen) => {
    expect(await shareResult('T', { x: 1, y: 2 }, integration)).toBe(outcome);
    expect(calls).toEqual(seen);
  });

  it('labels each outcome', () => {
    expect(SHARE_LABELS).toEqual({ shared: 'Shared', shown: null, saved: 'Saved to Downloads', copied: 'Copied', failed: 'Couldn’t share', cancelled: null });
  });

  it('outside the desktop shell refuses every host step and copies instead', async () => {
    const integration = hostShareIntegration(async () => 'iVBORw0KGgo=', 'Windows');
    expect(integration.os).toBe('other');
    await expect(integration.writeImage('typing-test', 'x', 'downloads')).rejects.toThrow('sharing needs the desktop app');
    await expect(integration.revealInDir('/x')).rejects.toThrow('sharing needs the desktop app');
    const copy = vi.fn(async () => true);
    expect(await shareResult('T', { x: 0, y: 0 }, { ...integration, copyText: copy })).toBe('copied');
    expect(copy).toHaveBeenCalledWith('T');
  });
});
