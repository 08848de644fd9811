// The share card: the chin dial with its needle at the average, the result in large type, three
// statistics and a footer, drawn on a 2400 × 1260 canvas and answered as base64 PNG.
import { bytesToBase64 } from '../../cloud/base64';
import { faceArt, GAUGES, INK, pointAt, RED, SCALE_MAX_WPM, withClip } from '../dial/gauge-art';
import { angleOfWpm } from '../dial/needle-sim';
import type { KeyboardClass, TestSummary } from './score';
import { PRODUCT_SITE } from './share-result';
import { finishDate, percentText, testLength } from './texts';

export const CARD_SCALE = 2;
export const CARD_WIDTH = 1200;
export const CARD_HEIGHT = 630;
export const DIAL_CLIP_ID = 'share-card-dial-clip';

const DISPLAY = "'Gopher', 'Cousine', sans-serif";
const MONO = "'Cousine', monospace";

export const CARD_LAYOUT = {
  background: { x: 0, y: 0, w: 1200, h: 630, colour: ['--qm-base', '#ffffff'] },
  dial: { x: 56, y: 104, w: 720, h: 379 },
  title: { x: 820, y: 150, font: `500 30px ${DISPLAY}` },
  subtitle: { x: 820, y: 182, font: `400 15px ${MONO}` },
  date: { x: 820, y: 206, font: `400 15px ${MONO}` },
  average: { x: 814, y: 336, font: `700 112px ${MONO}` },
  unit: { x: 820, gap: 12, y: 336, font: `400 28px ${MONO}` },
  caption: { x: 820, y: 370, font: `400 12px ${MONO}` },
  stat: { x: 820, step: 112, labelY: 436, valueY: 468, labelFont: `400 12px ${MONO}`, valueFont: `700 24px ${MONO}` },
  rule: { x: 56, y: 548, w: 1088, h: 1.5 },
  footerLeft: { x: 56, y: 590, font: `400 16px ${MONO}` },
  footerRight: { x: 1144, y: 590, font: `400 16px ${MONO}` },
} as const;

const FONTS_FIRST = ["600 22px 'Orbitron'", "400 9px 'Questrial'", "700 112px 'Cousine'", "400 16px 'Cousine'", "500 30px 'Gopher'"];

export interface ShareCardContent {
  title: string;
  subtitle: string;
  date: string;
  average: string;
  stats: readonly { label: string; value: string }[];
  footerLeft: string;
  footerRight: string;
}

export function cardContent(summary: TestSummary, keyboard: KeyboardClass, finishedAt: Date, site = PRODUCT_SITE): ShareCardContent {
  return {
    title: 'Typing speed test',
    subtitle: testLength(summary.durationS).words + (keyboard === 'tallowmere' ? ' · Typed on my Tallowmere' : ''),
    date: finishDate(finishedAt),
    average: String(Math.round(summary.averageWpm)),
    stats: [
      { label: 'PEAK', value: summary.peak ? String(Math.round(summary.peak.wpm)) : '—' },
      { label: 'ACCURACY', value: percentText(summary.accuracy) },
      { label: 'WORDS', value: String(summary.words) },
    ],
    footerLeft: 'Quillmoor Corvane',
    footerRight: site,
  };
}

/** Every var(--name, fallback) replaced by the document's value, its fallback, or transparent. */
export function inlineThemeVariables(art: string, valueOf: (name: string) => string): string {
  return art.replace(/var\((--[A-Za-z0-9-]+)\s*(?:,\s*([^)]*))?\)/g, (_, name: string, fallback?: string) => {
    const value = valueOf(name).trim();
    if (value !== '') return value;
    return fallback && fallback.trim() !== '' ? fallback.trim() : 'transparent';
  });
}

export function dialAngle(averageWpm: number): number {
  return angleOfWpm(Math.max(0, Math.min(SCALE_MAX_WPM, averageWpm)));
}

/** The chin dial as one SVG document, needle at the average. */
export function dialSvg(averageWpm: number, valueOf: (name: string) => string): string {
  const g = GAUGES.chin;
  const [cx, cy] = g.pivot;
  const art =
    withClip(faceArt('chin'), DIAL_CLIP_ID) +
    `<g transform="rotate(${dialAngle(averageWpm).toFixed(3)} ${cx} ${cy})"><polygon points="${g.needle}" transform="translate(${cx} ${cy})" fill="${RED}"/></g>` +
    `<circle cx="${cx}" cy="${cy}" r="${g.cap.r}" fill="var(--qm-base-up, #ffffff)" stroke="var(--qm-border-normal, #c8c8c8)" stroke-width="${g.cap.stroke}"/>` +
    `<circle cx="${cx}" cy="${cy}" r="${g.hubR}" fill="${RED}"/>`;
  const [, , vw, vh] = g.viewBox;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${g.width}" height="${g.height}" viewBox="0 0 ${vw} ${vh}">${inlineThemeVariables(art, valueOf)}</svg>`;
}

function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('dial artwork failed to load'));
    image.src = src;
  });
}


function encodePng(canvas: HTMLCanvasElement): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    canvas.toBlob((blob) => {
      if (!blob) return reject(new Error('card encoding failed'));
      blob.arrayBuffer().then((buffer) => resolve(new Uint8Array(buffer)), () => reject(new Error('card encoding failed')));
    }, 'image/png');
  });
}

function spaced(ctx: CanvasRenderingContext2D, spacing: string) {
  (ctx as unknown as { letterSpacing?: string }).letterSpacing = spacing;
}

export async function renderShareCard(summary: TestSummary, keyboard: KeyboardClass, finishedAt: Date, doc: Document = document): Promise<string> {
  await Promise.all(FONTS_FIRST.map((font) => doc.fonts?.load(font).catch(() => undefined)));
  const styles = getComputedStyle(doc.documentElement);
  const valueOf = (name: string) => styles.getPropertyValue(name);
  const colour = (name: string, fallback: string) => valueOf(name).trim() || fallback;
  const strong = colour('--qm-base-text-strong', '#373945');
  const weak = colour('--qm-base-text-weak', '#6b6d78');
  const content = cardContent(summary, keyboard, finishedAt);
  const dial = await loadImage(`data:image/svg+xml;charset=utf-8,${encodeURIComponent(dialSvg(summary.averageWpm, valueOf))}`);

  const canvas = doc.createElement('canvas');
  canvas.width = CARD_WIDTH * CARD_SCALE;
  canvas.height = CARD_HEIGHT * CARD_SCALE;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('canvas unavailable');
  ctx.scale(CARD_SCALE, CARD_SCALE);
  const L = CARD_LAYOUT;
  ctx.fillStyle = colour('--qm-base', '#ffffff');
  ctx.fillRect(0, 0, CARD_WIDTH, CARD_HEIGHT);
  ctx.drawImage(dial, L.dial.x, L.dial.y, L.dial.w, L.dial.h);

  // The numerals over the dial, as the page's dial sets them.
  const g = GAUGES.chin;
  const unit = L.dial.w / g.viewBox[2];
  ctx.font = `600 ${g.numeralPx}px 'Orbitron', sans-serif`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  for (const wpm of g.numerals) {
    const [x, y] = pointAt(g, wpm, g.numeralR);
    ctx.save();
    ctx.translate(L.dial.x + x * unit, L.dial.y + y * unit);
    ctx.rotate((angleOfWpm(wpm) * Math.PI) / 180);
    ctx.fillStyle = wpm > 100 ? colour('--qm-primary', '#da231b') : inlineThemeVariables(INK, valueOf);
    ctx.fillText(String(wpm), 0, 0);
    ctx.restore();
  }

  ctx.textAlign = 'left';
  ctx.textBaseline = 'alphabetic';
  const text = (value: string, x: number, y: number, font: string, fill: string, spacing = '0px') => {
    ctx.font = font;
    ctx.fillStyle = fill;
    spaced(ctx, spacing);
    ctx.fillText(value, x, y);
    spaced(ctx, '0px');
  };
  text(content.title, L.title.x, L.title.y, L.title.font, strong);
  text(content.subtitle, L.subtitle.x, L.subtitle.y, L.subtitle.font, weak);
  text(content.date, L.date.x, L.date.y, L.date.font, weak);
  text(content.average, L.average.x, L.average.y, L.average.font, strong);
  ctx.font = L.average.font;
  const averageWidth = ctx.measureText(content.average).width;
  text('wpm', L.unit.x + averageWidth + L.unit.gap, L.unit.y, L.unit.font, weak);
  text('AVERAGE', L.caption.x, L.caption.y, L.caption.font, weak, '0.08em');
  content.stats.forEach((stat, i) => {
    const x = L.stat.x + L.stat.step * i;
    text(stat.label, x, L.stat.labelY, L.stat.labelFont, weak, '0.08em');
    text(stat.value, x, L.stat.valueY, L.stat.valueFont, strong);
  });
  ctx.fillStyle = colour('--qm-border-normal', '#c8c8c8');
  ctx.fillRect(L.rule.x, L.rule.y, L.rule.w, L.rule.h);
  text(content.footerLeft, L.footerLeft.x, L.footerLeft.y, L.footerLeft.font, strong);
  ctx.textAlign = 'right';
  text(content.footerRight, L.footerRight.x, L.footerRight.y, L.footerRight.font, weak);
  return bytesToBase64(await encodePng(canvas));
}
