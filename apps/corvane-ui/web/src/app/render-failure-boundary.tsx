// Last line of defence around a window's application root: a render failure shows a
// full-window alert with a way back instead of a blank page, and reaches the error capture.
import { Component } from 'react';
import type { ErrorInfo, ReactNode } from 'react';
import './render-failure-boundary.css';

export interface RenderFailureBoundaryProps {
  /** The error capture's render-failure entry; absent in a browser preview. */
  onRenderFailure?: (error: unknown) => void;
  children?: ReactNode;
}

interface State {
  failed: boolean;
}

export class RenderFailureBoundary extends Component<RenderFailureBoundaryProps, State> {
  override state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo) {
    // Through console.error so the console capture forwards it with the component stack.
    console.error('Corvane UI crashed:', error, info.componentStack);
    this.props.onRenderFailure?.(error);
  }

  override render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="qm-crash-screen" role="alert">
        <h1>Something went wrong</h1>
        <p>Corvane couldn’t finish rendering this screen. Reload to retry. If the error persists, restart Corvane.</p>
        <button
          type="button"
          className="sendrel-button qm-press"
          data-variant="filled"
          data-color="primary"
          onClick={() => window.location.reload()}
        >
          Reload Corvane
        </button>
      </div>
    );
  }
}
