// Last line of defence around the whole window: a render failure shows a full-window alert with a
// way back instead of a blank page.
import { Component } from 'react';
import type { ReactNode } from 'react';

interface State {
  failed: boolean;
}

export class RenderFailureBoundary extends Component<{ children?: ReactNode }, State> {
  override state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  override render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="qm-crash-screen" role="alert">
        <h1>Something went wrong.</h1>
        <button type="button" className="sendrel-button qm-press" data-variant="filled" data-color="primary" onClick={() => window.location.reload()}>
          Reload Corvane
        </button>
      </div>
    );
  }
}
