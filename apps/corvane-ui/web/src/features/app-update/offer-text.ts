// The texts of app-update toasts: an offer's title and full text with an excerpt of its notes,
// the progress lines of an install and the install failure.

const EXCERPT_LIMIT = 160;

export function offerTitle(version: string): string {
  return `Quillmoor Corvane ${version}`;
}

// Simple markdown: paragraphs, headings of two to four "#", "- " and "* " bullets; bold runs and
// code spans count as their plain text.
function plainRuns(text: string): string {
  return text.replace(/\*\*(.*?)\*\*/g, '$1').replace(/`([^`]*)`/g, '$1');
}

interface Block {
  heading: boolean;
  text: string;
}

function blocksOf(notes: string): Block[] {
  const blocks: Block[] = [];
  let paragraph: string[] = [];
  let bullets: string[] = [];
  const flush = () => {
    if (paragraph.length) blocks.push({ heading: false, text: paragraph.join(' ') });
    if (bullets.length) blocks.push({ heading: false, text: bullets.join(' · ') });
    paragraph = [];
    bullets = [];
  };
  for (const raw of notes.split(/\r?\n/)) {
    const line = raw.trim();
    if (line === '') {
      flush();
    } else if (/^#{2,4}\s+\S/.test(line)) {
      flush();
      blocks.push({ heading: true, text: line.replace(/^#{2,4}\s+/, '') });
    } else if (line.startsWith('- ') || line.startsWith('* ')) {
      if (paragraph.length) {
        blocks.push({ heading: false, text: paragraph.join(' ') });
        paragraph = [];
      }
      bullets.push(line.slice(2));
    } else {
      if (bullets.length) {
        blocks.push({ heading: false, text: bullets.join(' · ') });
        bullets = [];
      }
      paragraph.push(line);
    }
  }
  flush();
  return blocks;
}

/** At most 160 characters of the notes: the blocks before the first heading (or all of them). */
export function notesExcerpt(notes: string | undefined, title: string): string {
  if (!notes) return '';
  const blocks = blocksOf(notes);
  const firstHeading = blocks.findIndex((b) => b.heading);
  const kept = firstHeading > 0 ? blocks.slice(0, firstHeading) : blocks;
  let excerpt = kept
    .map((b) => plainRuns(b.text).replace(/\s+/g, ' ').trim())
    .filter((t) => t !== '')
    .join(' ');
  if (excerpt.toLowerCase().startsWith(title.toLowerCase())) {
    excerpt = excerpt.slice(title.length).replace(/^[\s\-–—:]+/, '');
  }
  const chars = Array.from(excerpt);
  return chars.length > EXCERPT_LIMIT ? `${chars.slice(0, EXCERPT_LIMIT - 1).join('')}…` : excerpt;
}

export function offerText(version: string, notes: string | undefined): string {
  const title = offerTitle(version);
  const excerpt = notesExcerpt(notes, title);
  return excerpt ? `${title} — ${excerpt}` : title;
}

export function installFailureText(message: string | undefined): string {
  return !message || message === 'undefined' ? 'Couldn’t install the update.' : `Couldn’t install the update: ${message}`;
}

export type UpdatePhase = 'downloading' | 'verifying' | 'preparing' | 'installing';

export interface UpdateProgress {
  phase: UpdatePhase;
  downloadedBytes: number;
  totalBytes: number | null;
}

const PHASE_LABELS: Record<UpdatePhase, string> = {
  downloading: 'Downloading',
  verifying: 'Verifying',
  preparing: 'Safely stopping the background service',
  installing: 'Installing',
};

/** The phase and the downloaded tenth: a new toast only when this changes. */
export function progressKey(progress: UpdateProgress): string {
  const total = progress.totalBytes ?? 0;
  const bucket = total > 0 ? Math.floor((progress.downloadedBytes / total) * 10) : 0;
  return `${progress.phase}:${bucket}`;
}

export function progressText(version: string, progress: UpdateProgress): string {
  const total = progress.totalBytes ?? 0;
  const percent =
    progress.phase === 'downloading' && total > 0
      ? ` ${Math.min(100, Math.round((progress.downloadedBytes / total) * 100))}%`
      : '';
  return `${offerTitle(version)}: ${PHASE_LABELS[progress.phase]}${percent}… Keep Corvane open.`;
}
