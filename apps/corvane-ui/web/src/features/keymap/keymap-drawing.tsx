// The keymap page's drawing: the Tallowmere in one layer view, with the customised keys of the
// edited layer marked and legends on the character keys among them.
import { useMemo, type ReactElement } from 'react';
import { centredLegend } from '../devices/keycap-legends';
import { TallowmereDevice, type TallowmereDeviceProps } from '../devices/tallowmere-device';
import type { LayerView } from './document';
import { layerMarks } from './keymap-page-model';

export interface KeymapDrawingProps extends Omit<TallowmereDeviceProps, 'customizedKeyIds' | 'glyphOverrides'> {
  layers: readonly LayerView[];
  /** the document layer the view edits; none for a modifier view */
  layerIndex: number | null;
  macroIds: ReadonlySet<string>;
  /** the keycap set's own legends, under the layer's */
  keycapGlyphs: Readonly<Record<string, ReactElement | null>>;
}

export function KeymapDrawing({ layers, layerIndex, macroIds, keycapGlyphs, ...drawing }: KeymapDrawingProps) {
  const marks = useMemo(() => layerMarks(layers, layerIndex, macroIds), [layers, layerIndex, macroIds]);
  const glyphs = useMemo(() => {
    const out: Record<string, ReactElement | null> = { ...keycapGlyphs };
    for (const [keyId, text] of Object.entries(marks.legends)) out[keyId] = centredLegend(text);
    return out;
  }, [keycapGlyphs, marks.legends]);
  return <TallowmereDevice {...drawing} customizedKeyIds={marks.customized} glyphOverrides={glyphs} />;
}
