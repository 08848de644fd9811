import { describe, expect, test } from 'vitest';
import { installFailureText, notesExcerpt, offerText, progressKey, progressText } from './offer-text';

describe('offer texts', () => {
  test.each([
    ['no notes', undefined, 'Quillmoor Corvane 1.0.2'],
    ['a paragraph', 'Fixes pairing.', 'Quillmoor Corvane 1.0.2 — Fixes pairing.'],
    ['the title repeated first', 'Quillmoor Corvane 1.0.2 — Fixes pairing.', 'Quillmoor Corvane 1.0.2 — Fixes pairing.'],
    ['the title in another case, then a colon', 'quillmoor corvane 1.0.2: **Faster** sync', 'Quillmoor Corvane 1.0.2 — Faster sync'],
    ['blocks before the first heading', 'Steadier.\n\n## Fixed\n- a\n- b', 'Quillmoor Corvane 1.0.2 — Steadier.'],
    ['a heading first keeps all blocks', '## Fixed\n- `a`\n- b\n\nMore   text', 'Quillmoor Corvane 1.0.2 — Fixed a · b More text'],
    ['bullets joined', '- one\n* two', 'Quillmoor Corvane 1.0.2 — one · two'],
  ])('%s', (_name, notes, text) => {
    expect(offerText('1.0.2', notes)).toBe(text);
  });

  test('an excerpt longer than 160 characters keeps 159 and an ellipsis', () => {
    const excerpt = notesExcerpt('é'.repeat(200), 'Quillmoor Corvane 1.0.2');
    expect(Array.from(excerpt)).toHaveLength(160);
    expect(excerpt.endsWith('é…')).toBe(true);
    expect(notesExcerpt('x'.repeat(160), 'T')).toBe('x'.repeat(160));
  });

  test('install failures and progress lines', () => {
    expect(installFailureText('no pending update to install')).toBe('Couldn’t install the update: no pending update to install');
    expect(installFailureText('')).toBe('Couldn’t install the update.');
    expect(installFailureText('undefined')).toBe('Couldn’t install the update.');
    expect(progressText('1.0.2', { phase: 'downloading', downloadedBytes: 50, totalBytes: 200 })).toBe(
      'Quillmoor Corvane 1.0.2: Downloading 25%… Keep Corvane open.',
    );
    expect(progressText('1.0.2', { phase: 'downloading', downloadedBytes: 50, totalBytes: null })).toBe(
      'Quillmoor Corvane 1.0.2: Downloading… Keep Corvane open.',
    );
    expect(progressText('1.0.2', { phase: 'preparing', downloadedBytes: 9, totalBytes: 9 })).toBe(
      'Quillmoor Corvane 1.0.2: Safely stopping the background service… Keep Corvane open.',
    );
    expect(progressKey({ phase: 'downloading', downloadedBytes: 19, totalBytes: 100 })).toBe(
      progressKey({ phase: 'downloading', downloadedBytes: 10, totalBytes: 100 }),
    );
    expect(progressKey({ phase: 'verifying', downloadedBytes: 100, totalBytes: 100 })).not.toBe(
      progressKey({ phase: 'downloading', downloadedBytes: 100, totalBytes: 100 }),
    );
  });
});
