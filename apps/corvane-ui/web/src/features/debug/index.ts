// The frame stream panel, for the pages that show it besides the debug page.
export { DebugPanel, type DebugPanelApi, type DebugPanelProps, type FrameSubscription } from './debug-panel';
