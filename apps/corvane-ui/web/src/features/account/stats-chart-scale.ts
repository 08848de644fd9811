// The words chart's scale, axis and bar labels, and geometry.
import type { Bucket, Grain } from './stats-dates';
import { wordCount } from './stats-loading';

export const CHART_HEIGHT = 200;
export const CHART_MARGIN = { left: 44, right: 8, top: 10, bottom: 26 } as const;
export const CHART_DEFAULT_WIDTH = 640;
const MAX_BAR_WIDTH = 16;
const BAR_DELAY_MS = 6;
const MAX_BAR_DELAY_MS = 150;

const ceilTo = (value: number, multiple: number) => Math.ceil(value / multiple) * multiple;

/** The top of the axis and its step: a little head room over the highest count, at least 100. */
export function chartScale(highest: number): { top: number; step: number } {
  const n = Math.max(100, highest) * 1.15;
  const step = Math.max(100, ceilTo(n / 4, 100));
  return { top: Math.max(step, ceilTo(n, step)), step };
}

/** The five horizontal lines, bottom first. */
export const gridValues = (top: number) => [0, 1, 2, 3, 4].map((i) => (top * i) / 4);

function shortened(value: number): string {
  const rounded = value >= 100 ? Math.round(value) : Math.round(value * 10) / 10;
  return String(rounded).replace(/\.0$/, '');
}

export function axisLabel(value: number): string {
  if (value < 1000) return String(Math.round(value));
  if (value < 1_000_000) return `${shortened(value / 1000)}k`;
  return `${shortened(value / 1_000_000)}M`;
}

/** Every bar is labelled up to 12 bars, every third up to 31, else about twelve labels in all. */
export function labelEvery(bars: number): number {
  if (bars <= 12) return 1;
  if (bars <= 31) return 3;
  return Math.ceil(bars / 12);
}

const SHORT_MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const LONG_MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];

function parts(key: string) {
  return { year: Number(key.slice(0, 4)), month: Number(key.slice(5, 7)), day: Number(key.slice(8, 10)) };
}

/** A day key in the page's long form: "Dec 19, 2026". */
export function longDate(key: string): string {
  const { year, month, day } = parts(key);
  return `${SHORT_MONTHS[month - 1]} ${day}, ${year}`;
}

/** The label under a bar: "12/19" for days and weeks; "Dec" for months, "Jan '26" for January. */
export function barLabel(key: string, grain: Grain): string {
  const { year, month, day } = parts(key);
  if (grain !== 'month') return `${month}/${day}`;
  return month === 1 ? `Jan '${String(year % 100).padStart(2, '0')}` : SHORT_MONTHS[month - 1]!;
}

export function barLongLabel(key: string, grain: Grain): string {
  if (grain === 'week') return `Week of ${longDate(key)}`;
  if (grain === 'month') {
    const { year, month } = parts(key);
    return `${LONG_MONTHS[month - 1]} ${year}`;
  }
  return longDate(key);
}

export const barTooltip = (bucket: Bucket, grain: Grain) => `${barLongLabel(bucket.date, grain)} · ${wordCount(bucket.words)} words`;
export const barAccessibleLabel = (bucket: Bucket, grain: Grain) => `${wordCount(bucket.words)} words, ${barLongLabel(bucket.date, grain)}`;

export interface BarGeometry {
  x: number;
  y: number;
  width: number;
  height: number;
  centre: number;
  delayMs: number;
}

/** Where each bar goes in a chart of the given width and axis top. */
export function barGeometry(buckets: readonly Bucket[], width: number, top: number): BarGeometry[] {
  const plotWidth = Math.max(0, width - CHART_MARGIN.left - CHART_MARGIN.right);
  const plotHeight = CHART_HEIGHT - CHART_MARGIN.top - CHART_MARGIN.bottom;
  const step = buckets.length > 0 ? plotWidth / buckets.length : 0;
  const barWidth = Math.min(step * 0.6, MAX_BAR_WIDTH);
  const baseline = CHART_HEIGHT - CHART_MARGIN.bottom;
  return buckets.map((bucket, i) => {
    const height = top > 0 ? (bucket.words / top) * plotHeight : 0;
    const centre = CHART_MARGIN.left + step * i + step / 2;
    return { x: centre - barWidth / 2, y: baseline - height, width: barWidth, height, centre, delayMs: Math.min(i * BAR_DELAY_MS, MAX_BAR_DELAY_MS) };
  });
}

/** The y of a value on the axis. */
export function valueY(value: number, top: number): number {
  const plotHeight = CHART_HEIGHT - CHART_MARGIN.top - CHART_MARGIN.bottom;
  return CHART_HEIGHT - CHART_MARGIN.bottom - (top > 0 ? (value / top) * plotHeight : 0);
}
