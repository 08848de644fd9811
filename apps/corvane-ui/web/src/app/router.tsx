// The route table. Hash history: the address after "#" is the route. Every page but the index
// and the not-found page is its own chunk, loaded on first use and prefetched on hover.
import {
  createHashHistory,
  createRootRoute,
  createRoute,
  createRouter,
  lazyRouteComponent,
  redirect,
  type RouteComponent,
} from '@tanstack/react-router';
import { NotFoundPage } from '../features/not-found/not-found-page';
import { BootScreen } from './boot-screen';
import { LOADING_SCREEN_DETAIL } from './boot-status';
import { DeviceShell } from './device-shell';
import { FirstScreen, IndexPage } from './first-screen';
import {
  validateConnectionsSearch,
  validateCustomKeymapsSearch,
  validateKeymapSearch,
  validateMacrosSearch,
  validateOnboardingHarnessSearch,
  validateSignInSearch,
} from './search';
import { internalBuild } from './shell-env';

const rootRoute = createRootRoute({ component: FirstScreen });

const indexRoute = createRoute({ getParentRoute: () => rootRoute, path: '/', component: IndexPage });

const developerRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: '/developer',
  beforeLoad: async () => {
    if (!(await internalBuild())) throw redirect({ to: '/' });
  },
  component: lazyRouteComponent(() => import('../features/developer/developer-page'), 'DeveloperPage'),
});

const topPage = (path: string, component: RouteComponent) => createRoute({ getParentRoute: () => rootRoute, path, component });

const onboardingHarness = lazyRouteComponent(() => import('../features/harness/harness-pages'), 'OnboardingHarness');

const harnessRoutes = [
  createRoute({
    getParentRoute: () => rootRoute,
    path: '/dev/import-review',
    component: lazyRouteComponent(() => import('../features/harness/harness-pages'), 'ImportReviewHarness'),
  }),
  createRoute({
    getParentRoute: () => rootRoute,
    path: '/dev/onboarding',
    validateSearch: validateOnboardingHarnessSearch,
    component: onboardingHarness,
  }),
  createRoute({
    getParentRoute: () => rootRoute,
    path: '/dev/onboarding-fixture',
    validateSearch: validateOnboardingHarnessSearch,
    component: onboardingHarness,
  }),
];

const shellRoute = createRoute({ getParentRoute: () => rootRoute, id: 'device-shell', component: DeviceShell });

type Validator = (search: Record<string, unknown>) => Record<string, unknown>;

const page = (path: string, component: RouteComponent, validateSearch?: Validator) =>
  createRoute({ getParentRoute: () => shellRoute, path, component, ...(validateSearch ? { validateSearch } : {}) });

const shellRoutes = [
  page('/home', lazyRouteComponent(() => import('../features/home/home-page'), 'HomePage')),
  page('/about', lazyRouteComponent(() => import('../features/about/about-page'), 'AboutPage')),
  page('/overview', lazyRouteComponent(() => import('../features/overview/overview-page'), 'OverviewPage')),
  page('/connections', lazyRouteComponent(() => import('../features/connections/connections-page'), 'ConnectionsPage'), validateConnectionsSearch),
  page('/keymap', lazyRouteComponent(() => import('../features/keymap/keymap-page'), 'KeymapPage'), validateKeymapSearch),
  page('/macros', lazyRouteComponent(() => import('../features/macros/macros-page'), 'MacrosPage'), validateMacrosSearch),
  page('/writer-actions', lazyRouteComponent(() => import('../features/writer-actions/writer-actions-page'), 'WriterActionsPage')),
  page('/focus', lazyRouteComponent(() => import('../features/focus/focus-page'), 'FocusPage')),
  page('/typing-test', lazyRouteComponent(() => import('../features/typing-test/typing-test-page'), 'TypingTestPage')),
  page('/typing-speed', lazyRouteComponent(() => import('../features/typing-speed/typing-speed-page'), 'TypingSpeedPage')),
  page('/preferences', lazyRouteComponent(() => import('../features/preferences/preferences-page'), 'PreferencesPage')),
  page('/firmware', lazyRouteComponent(() => import('../features/firmware/firmware-page'), 'FirmwarePage')),
  page('/troubleshooting', lazyRouteComponent(() => import('../features/diagnostics/troubleshooting-page'), 'TroubleshootingPage')),
  page('/troubleshooting/keyswitch', lazyRouteComponent(() => import('../features/hardware-tests/keyswitch-test-page'), 'KeyswitchTestPage')),
  page('/troubleshooting/knob', lazyRouteComponent(() => import('../features/hardware-tests/knob-test-page'), 'KnobTestPage')),
  page('/troubleshooting/backlight', lazyRouteComponent(() => import('../features/hardware-tests/backlight-test-page'), 'KeyboardBacklightTestPage')),
  page('/troubleshooting/timer', lazyRouteComponent(() => import('../features/hardware-tests/drum-test-page'), 'TimerTestPage')),
  page('/troubleshooting/wordometer', lazyRouteComponent(() => import('../features/hardware-tests/drum-test-page'), 'WordometerTestPage')),
  page('/troubleshooting/logs', lazyRouteComponent(() => import('../features/diagnostics/logs-page'), 'LogsPage')),
  page('/account', lazyRouteComponent(() => import('../features/account/my-account-page'), 'MyAccountPage')),
  page('/account/profile', lazyRouteComponent(() => import('../features/account/profile/profile-page'), 'ProfilePage')),
  page('/account/stats', lazyRouteComponent(() => import('../features/account/stats-page'), 'StatsPage')),
  page('/account/cloud', lazyRouteComponent(() => import('../features/cloud-services/cloud-page'), 'CloudPage')),
  page('/device/add', lazyRouteComponent(() => import('../features/device-families/add-device-page'), 'AddDevicePage')),
  page('/device/$family', lazyRouteComponent(() => import('../features/device-families/family-page'), 'FamilyPage')),
  page('/device-live/$deviceId', lazyRouteComponent(() => import('../features/device-live/connected-device-page'), 'ConnectedDevicePage')),
  page('/device-live/$deviceId/drafts', lazyRouteComponent(() => import('../features/device-live/drafts/drafts-page'), 'ConnectedDeviceDraftsPage')),
  page('/device-live/$deviceId/drafts/$slug', lazyRouteComponent(() => import('../features/device-live/drafts/draft-reader-page'), 'DraftReaderPage')),
  page('/device-live/$deviceId/keymaps', lazyRouteComponent(() => import('../features/custom-keymaps/custom-keymaps-page'), 'CustomKeymapsPage'), validateCustomKeymapsSearch),
  page('/device-live/$deviceId/firmware', lazyRouteComponent(() => import('../features/firmware/connected-device-firmware-page'), 'ConnectedDeviceFirmwarePage')),
  page('/signin', lazyRouteComponent(() => import('../features/account/sign-in-page'), 'SignInPage'), validateSignInSearch),
  page('/diagnostics', lazyRouteComponent(() => import('../features/diagnostics/diagnostics-page'), 'DiagnosticsPage')),
  page('$', NotFoundPage),
];

export const routeTree = rootRoute.addChildren([
  indexRoute,
  developerRoute,
  topPage('/factory', lazyRouteComponent(() => import('../features/engineering/engineering-pages'), 'FactoryPage')),
  topPage('/debug', lazyRouteComponent(() => import('../features/debug/debug-page'), 'DebugPage')),
  topPage('/power', lazyRouteComponent(() => import('../features/power/power-page'), 'PowerPage')),
  ...harnessRoutes,
  shellRoute.addChildren(shellRoutes),
]);

export function createAppRouter(history = createHashHistory()) {
  return createRouter({
    routeTree,
    history,
    defaultPreload: 'intent',
    // A page still on its way shows the boot screen at once, and no longer than it takes.
    defaultPendingComponent: () => <BootScreen detail={LOADING_SCREEN_DETAIL} />,
    defaultPendingMs: 0,
    defaultPendingMinMs: 0,
  });
}

export type AppRouter = ReturnType<typeof createAppRouter>;
