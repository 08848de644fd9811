// The root of the typing-speed widget window. Its page is transparent so the window shows only
// the widget itself. It follows the service but never repairs or restarts it, and follows the
// same theme choice as the main window.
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

export function WidgetRoot({ outline, storedTheme, themeSource }: WidgetRootProps) {
  return (
    <ThemeProvider initialPreference={storedTheme}>
      <ThemeSync source={themeSource} />
      <DaemonProvider role="widget">
        <div className="qm-widget-root" data-outline={outline ? 'true' : 'false'} />
      </DaemonProvider>
    </ThemeProvider>
  );
}
