// The root of the typing-speed widget window. Its page is transparent so the window shows only
// the widget's card. It follows the service but never repairs or restarts it, and follows the
// same theme choice as the main window.
import { ThemeProvider, ToastProvider, type ThemePreference } from '../kit';
import { TypingSpeedWidget } from '../features/typing-speed/typing-speed-widget';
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

/** Inside the render-failure boundary the entry script puts around it. */
export function WidgetRoot({ outline, storedTheme, themeSource }: WidgetRootProps) {
  return (
    <ThemeProvider initialPreference={storedTheme}>
      <ThemeSync source={themeSource} />
      <DaemonProvider role="widget">
        <ToastProvider limit={1}>
          <TypingSpeedWidget outline={outline} />
        </ToastProvider>
      </DaemonProvider>
    </ThemeProvider>
  );
}
