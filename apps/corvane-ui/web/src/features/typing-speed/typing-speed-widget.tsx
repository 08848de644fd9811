// The floating widget's card: the service status or the reading's own, the mini dial of the
// active Tallowmere and the speed under it. The whole card moves the frameless window except its
// close button, which turns the widget preference off (the host then hides the window).
import { useEffect, useMemo, useRef, type CSSProperties } from 'react';
import { useDaemon } from '../../app/daemon-seam';
import { typingSpeedApi } from '../../daemon';
import type { TypingSpeedSettings } from '../../daemon/settings-values';
import { makeDragRegion } from '../../host/drag-region';
import { icons } from '../../kit';
import { DashGauge } from '../dial/dash-gauge';
import type { SettingsSource } from '../preferences/settings-store';
import { useTypingSpeedSettings } from '../preferences/use-settings';
import { widgetStatusLine } from '../service-health/service-texts';
import type { RateFeeds } from './rate-feed';
import { typingSpeedStatus } from './typing-speed-status';
import { followedTallowmere, NO_VALUE } from './typing-speed-texts';
import { useLiveDial } from './use-rate';
import { windowRateFeeds } from './window-rate-feeds';
import './typing-speed.css';

export interface TypingSpeedWidgetProps {
  /** A 1 px edge where the window has no shadow. */
  outline: boolean;
  settings?: SettingsSource<TypingSpeedSettings>;
  feeds?: RateFeeds;
}

const card = (outline: boolean): CSSProperties => ({
  position: 'fixed',
  inset: 0,
  boxSizing: 'border-box',
  display: 'flex',
  flexDirection: 'column',
  gap: 12,
  padding: '16px 20px 18px',
  borderRadius: 20,
  background: 'var(--qm-base)',
  userSelect: 'none',
  border: outline ? '1px solid var(--qm-base-up)' : 'none',
});

export function TypingSpeedWidget({ outline, settings = typingSpeedApi as SettingsSource<TypingSpeedSettings>, feeds = windowRateFeeds }: TypingSpeedWidgetProps) {
  const { status, dataFreshness, devices, activeDeviceId, connectEpoch } = useDaemon();
  const speed = useTypingSpeedSettings(settings);
  const hidden = speed.status === 'ready' && speed.settings?.widget === false;
  const device = useMemo(() => (hidden ? null : followedTallowmere(devices, activeDeviceId)), [hidden, devices, activeDeviceId]);
  const { supported, rate, reading, wpm } = useLiveDial(device, feeds, connectEpoch);
  const speedStatus = typingSpeedStatus(device, supported, rate, wpm);
  const line = widgetStatusLine(status, dataFreshness, speedStatus.status ?? '');
  const subdued = !supported || rate.sessionWords === 0;

  const dragLayer = useRef<HTMLDivElement>(null);
  useEffect(() => (dragLayer.current ? makeDragRegion(dragLayer.current) : undefined), []);

  return (
    <div className="qm-widget-root ts-widget" data-outline={outline ? 'true' : 'false'} style={card(outline)}>
      <div className="ts-widget-header">
        <span className="ts-widget-title">TYPING SPEED</span>
        <span className="ts-widget-status" data-testid="widget-status" title={line}>
          {line}
        </span>
      </div>
      <div className="ts-mini-dial">
        <DashGauge variant="mini" angle={reading.angle} label={speedStatus.label} />
      </div>
      <p className="ts-widget-speed">
        <span className="ts-mini-value" data-subdued={subdued ? 'true' : 'false'} data-testid="widget-wpm">
          {supported ? wpm : NO_VALUE}
        </span>{' '}
        wpm
      </p>
      {/* Over the card: pressing anywhere here moves the window. */}
      <div ref={dragLayer} className="ts-widget-drag" data-testid="widget-drag-region" />
      <button type="button" className="ts-widget-close" aria-label="Hide typing speed widget" title="Hide typing speed widget" onClick={() => void speed.update({ widget: false })}>
        <icons.Close size={14} />
      </button>
    </div>
  );
}
