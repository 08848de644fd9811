// Release notes come from the maker's service, so they are read as simple markdown and built as
// elements: paragraphs, headings of two to four "#", "- " and "* " bullets, bold runs, code spans
// and links. No text ever becomes markup, and a link opens only when it is http or https.
import type { ReactNode } from 'react';
import { openExternal } from '../../app/shell-env';

export type NotesBlock = { kind: 'heading'; level: 2 | 3 | 4; text: string } | { kind: 'paragraph'; text: string } | { kind: 'list'; items: string[] };

export function notesBlocks(markdown: string): NotesBlock[] {
  const blocks: NotesBlock[] = [];
  let paragraph: string[] = [];
  let items: string[] = [];
  const flush = () => {
    if (paragraph.length) blocks.push({ kind: 'paragraph', text: paragraph.join(' ') });
    if (items.length) blocks.push({ kind: 'list', items });
    paragraph = [];
    items = [];
  };
  for (const raw of markdown.split(/\r?\n/)) {
    const line = raw.trim();
    const heading = /^(#{2,4})\s+(.*)$/.exec(line);
    const bullet = /^[-*] (.*)$/.exec(line);
    if (line === '') flush();
    else if (heading) {
      flush();
      blocks.push({ kind: 'heading', level: heading[1]!.length as 2 | 3 | 4, text: heading[2]! });
    } else if (bullet) {
      if (paragraph.length) flush();
      items.push(bullet[1]!);
    } else {
      if (items.length) flush();
      paragraph.push(line);
    }
  }
  flush();
  return blocks;
}

export type InlineRun = { kind: 'text' | 'bold' | 'code'; text: string } | { kind: 'link'; text: string; href: string | null };

/** An http or https address, else null: other schemes are shown as plain text. */
export function safeLink(href: string): string | null {
  try {
    const url = new URL(href);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.toString() : null;
  } catch {
    return null;
  }
}

export function inlineRuns(text: string): InlineRun[] {
  const runs: InlineRun[] = [];
  const pattern = /\*\*(.+?)\*\*|`([^`]*)`|\[([^\]]+)\]\(([^)\s]+)\)/g;
  let at = 0;
  for (const match of text.matchAll(pattern)) {
    if (match.index > at) runs.push({ kind: 'text', text: text.slice(at, match.index) });
    if (match[1] !== undefined) runs.push({ kind: 'bold', text: match[1] });
    else if (match[2] !== undefined) runs.push({ kind: 'code', text: match[2] });
    else runs.push({ kind: 'link', text: match[3]!, href: safeLink(match[4]!) });
    at = match.index + match[0].length;
  }
  if (at < text.length) runs.push({ kind: 'text', text: text.slice(at) });
  return runs;
}

function Inline({ text }: { text: string }) {
  return (
    <>
      {inlineRuns(text).map((run, i) => {
        if (run.kind === 'bold') return <strong key={i}>{run.text}</strong>;
        if (run.kind === 'code') return <code key={i}>{run.text}</code>;
        if (run.kind === 'link') {
          const href = run.href;
          if (href === null) return <span key={i}>{run.text}</span>;
          return (
            <a
              key={i}
              href={href}
              onClick={(event) => {
                event.preventDefault();
                void openExternal(href);
              }}
            >
              {run.text}
            </a>
          );
        }
        return <span key={i}>{run.text}</span>;
      })}
    </>
  );
}

export function NotesMarkdown({ markdown }: { markdown: string }): ReactNode {
  return (
    <div className="qm-notes">
      {notesBlocks(markdown).map((block, i) => {
        if (block.kind === 'heading') {
          const Heading = `h${block.level + 1}` as 'h3' | 'h4' | 'h5';
          return (
            <Heading key={i} className="qm-notes-heading">
              <Inline text={block.text} />
            </Heading>
          );
        }
        if (block.kind === 'list') {
          return (
            <ul key={i}>
              {block.items.map((item, j) => (
                <li key={j}>
                  <Inline text={item} />
                </li>
              ))}
            </ul>
          );
        }
        return (
          <p key={i}>
            <Inline text={block.text} />
          </p>
        );
      })}
    </div>
  );
}
