// The root of the typing-speed widget window. Its page is transparent so the window shows only
// the widget itself. It follows the service but never repairs or restarts it, and follows the
// same theme choice as the main window; the whole window is its drag region.
import { useEffect, useRef, type CSSProperties } from 'react';
import { makeDragRegion } from '../host/drag-region';
import { ThemeProvider, type ThemePreference } from '../kit';
import { DaemonProvider } from './daemon-provider';
import { ThemeSync, type ThemeSource } from './theme-sync';

export function prepareWidgetDocument(doc: Document = document): void {
  doc.documentElement.style.background = 'transparent';
  doc.body.style.background = 'transparent';
}

export interface WidgetRootProps {
  outline: boolean;
  storedTheme: ThemePreference;
  themeSource: ThemeSource;
}

const fullWindow: CSSProperties = { position: 'fixed', inset: 0, boxSizing: 'border-box' };
// Where the window gets no shadow, a thin edge shows where the widget ends.
const outlined: CSSProperties = { ...fullWindow, border: '1px solid rgba(128, 128, 128, 0.55)', borderRadius: 8 };

export function WidgetRoot({ outline, storedTheme, themeSource }: WidgetRootProps) {
  const region = useRef<HTMLDivElement>(null);
  useEffect(() => (region.current ? makeDragRegion(region.current) : undefined), []);
  return (
    <ThemeProvider initialPreference={storedTheme}>
      <ThemeSync source={themeSource} />
      <DaemonProvider role="widget">
        <div
          ref={region}
          className="qm-widget-root"
          data-outline={outline ? 'true' : 'false'}
          style={outline ? outlined : fullWindow}
        />
      </DaemonProvider>
    </ThemeProvider>
  );
}
