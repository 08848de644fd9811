// The published firmware releases of a device family as the firmware pages show them: the link to
// every release's notes, one release's notes and the version list.
import { useContext, useState } from 'react';
import { openExternal } from '../../app/shell-env';
import { NotesMarkdown } from './notes-markdown';
import { sameVersion, versionText } from './firmware-check';
import { ReleaseNotesContext, type ReleaseNotesEntry } from './release-notes';

export function AllReleaseNotesLink({ product }: { product: string }) {
  const { source } = useContext(ReleaseNotesContext);
  if (!source) return null;
  return (
    <a
      className="qm-fw-all-notes"
      href={source.releaseNotesPage(product)}
      onClick={(event) => {
        event.preventDefault();
        void openExternal(source.releaseNotesPage(product));
      }}
    >
      Full release notes for every version →
    </a>
  );
}

export function ReleaseNotesEntryView({ entry, product, showDate = false }: { entry: ReleaseNotesEntry; product: string; showDate?: boolean }) {
  return (
    <div className="qm-fw-entry">
      <div className="qm-fw-entry-head">
        <span className="qm-fw-entry-title">{entry.title}</span>
        {showDate && <span className="qm-fw-entry-date">{entry.date}</span>}
      </div>
      <NotesMarkdown markdown={entry.body_md} />
      <AllReleaseNotesLink product={product} />
    </div>
  );
}

export interface VersionListProps {
  entries: readonly ReleaseNotesEntry[];
  installedVersion?: string | null;
  initiallyExpanded?: string | null;
  className?: string;
  rowPadding?: 'wide' | 'narrow';
}

export function VersionList({ entries, installedVersion, initiallyExpanded, className, rowPadding = 'wide' }: VersionListProps) {
  const [expanded, setExpanded] = useState<string | null>(initiallyExpanded ?? null);
  return (
    <ul className={`qm-fw-versions${className ? ` ${className}` : ''}`} data-padding={rowPadding}>
      {entries.map((entry) => {
        const open = expanded !== null && sameVersion(expanded, entry.version);
        const installed = installedVersion != null && sameVersion(installedVersion, entry.version);
        return (
          <li key={entry.version} className="qm-fw-version">
            <button type="button" className="qm-fw-version-row qm-focus" aria-expanded={open} onClick={() => setExpanded(open ? null : entry.version)}>
              <span className="qm-fw-version-number">{versionText(entry.version)}</span>
              {installed && <span className="qm-fw-installed-tag">Installed</span>}
              <span className="qm-fw-version-title">{entry.title}</span>
              <span className="qm-fw-version-date">{entry.date}</span>
              <span aria-hidden="true">{open ? '▾' : '▸'}</span>
            </button>
            {open && (
              <div className="qm-fw-version-body">
                <NotesMarkdown markdown={entry.body_md} />
              </div>
            )}
          </li>
        );
      })}
    </ul>
  );
}
