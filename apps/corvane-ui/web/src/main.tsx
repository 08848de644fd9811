// Entry module: the console and error capture (desktop shell only), then the stored theme
// (before anything renders), then the root component of this window's kind.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './kit/styles/index.css';
import { applyTheme, readStoredTheme } from './kit/theme/theme-values';
import { AppRoot } from './app/app-root';
import { installPageCaptures } from './app/capture/page-captures';
import { enterBenchModeIfAsked } from './app/first-screen';
import { RenderFailureBoundary } from './app/render-failure-boundary';
import { createAppRouter } from './app/router';
import { isOutlineWidget, windowKind } from './app/shell-env';
import { installCloudSession } from './cloud';
import { themeApi } from './daemon';
import { prepareWidgetDocument, WidgetRoot } from './app/widget-root';

const captures = installPageCaptures();
const onRenderFailure = captures?.errors.reportRenderError;

const storedTheme = readStoredTheme();
applyTheme(storedTheme);

const container = document.getElementById('root');
if (container) {
  const root = createRoot(container);
  if (windowKind(window.location.pathname) === 'widget') {
    prepareWidgetDocument();
    root.render(
      <StrictMode>
        <RenderFailureBoundary onRenderFailure={onRenderFailure}>
          <WidgetRoot outline={isOutlineWidget(window.location.search)} storedTheme={storedTheme} themeSource={themeApi} />
        </RenderFailureBoundary>
      </StrictMode>,
    );
  } else {
    enterBenchModeIfAsked(window.location);
    installCloudSession();
    const router = createAppRouter();
    root.render(
      <StrictMode>
        <AppRoot router={router} storedTheme={storedTheme} onRenderFailure={onRenderFailure} />
      </StrictMode>,
    );
  }
}
