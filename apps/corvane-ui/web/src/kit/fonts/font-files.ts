// The font files the page serves from "/fonts/", and the package each one comes from. The
// display face (Gopher) and the legend face (QuillmoorGro) are not published anywhere we can
// take them from, so Jost (SIL Open Font License) stands in for both until the real files ship.
export interface FontFile {
  /** Name under "/fonts/". */
  name: string;
  /** Path inside node_modules. */
  source: string;
}

const LATIN = 'latin';
const LATIN_EXT = 'latin-ext';

function fontsource(pkg: string, subset: string, weight: number): FontFile {
  const name = `${pkg}-${subset}-${weight}-normal.woff2`;
  return { name, source: `@fontsource/${pkg}/files/${name}` };
}

export const fontFiles: readonly FontFile[] = [
  fontsource('cousine', LATIN, 400),
  fontsource('cousine', LATIN, 700),
  fontsource('cousine', LATIN_EXT, 400),
  fontsource('cousine', LATIN_EXT, 700),
  fontsource('jost', LATIN, 300),
  fontsource('jost', LATIN, 400),
  fontsource('jost', LATIN, 500),
  fontsource('jost', LATIN, 700),
  ...[400, 500, 600, 700, 800, 900].map((w) => fontsource('orbitron', LATIN, w)),
  fontsource('questrial', LATIN, 400),
];
