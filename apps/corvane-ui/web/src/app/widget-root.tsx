// The root of the typing-speed widget window. Its page is transparent so the window shows only
// the widget itself.
export function prepareWidgetDocument(doc: Document = document): void {
  doc.documentElement.style.background = 'transparent';
  doc.body.style.background = 'transparent';
}

export function WidgetRoot({ outline }: { outline: boolean }) {
  return <div className="qm-widget-root" data-outline={outline ? 'true' : 'false'} />;
}
