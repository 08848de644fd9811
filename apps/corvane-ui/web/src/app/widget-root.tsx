// The root of the typing-speed widget window. Its page is transparent so the window shows only
// the widget itself. It follows the service but never repairs or restarts it.
import { DaemonProvider } from './daemon-provider';

export function prepareWidgetDocument(doc: Document = document): void {
  doc.documentElement.style.background = 'transparent';
  doc.body.style.background = 'transparent';
}

export function WidgetRoot({ outline }: { outline: boolean }) {
  return (
    <DaemonProvider role="widget">
      <div className="qm-widget-root" data-outline={outline ? 'true' : 'false'} />
    </DaemonProvider>
  );
}
