// The layout at the top of the route tree: nothing but the boot screen until the device list has
// loaded once, then one landing per page load, after which pages stay up whatever the
// connection does.
import { Outlet, useRouter } from '@tanstack/react-router';
import { createContext, useContext, useEffect, useMemo, useRef, useState } from 'react';
import { cloudAuthApi } from '../daemon';
import { invoke, listen } from '../host/bridge';
import { BootScreen } from './boot-screen';
import { bootDetail, landingPath } from './boot-status';
import { useDaemon } from './daemon-seam';
import { DEEP_LINK_EVENT, useDeepLinks, type DeepLinkDeps } from './deep-link';

export interface FirstLanding {
  done: boolean;
}

/** Page-wide: the first landing of this page load. */
export const firstLanding: FirstLanding = { done: false };

const FirstLandingContext = createContext(false);

/** True once the first landing is done (the deep-link handling waits for it). */
export function useFirstLandingDone(): boolean {
  return useContext(FirstLandingContext);
}

type Navigate = (route: string) => void;

/** The shell's side of deep links: its event, its start-up links and the sign-in completion. */
export function hostDeepLinkDeps(navigate: Navigate): DeepLinkDeps {
  return {
    listen: (onLinks) => listen<unknown>(DEEP_LINK_EVENT, (event) => onLinks(event.payload)),
    startLinks: () => invoke('plugin:deep-link|get_current'),
    navigate,
    completeSignIn: (url) => cloudAuthApi.completeSignIn(url),
  };
}

export function FirstScreen() {
  const daemon = useDaemon();
  const router = useRouter();
  const [landed, setLanded] = useState(firstLanding.done);
  const landing = useRef(false);
  const deepLinkDeps = useMemo(() => hostDeepLinkDeps((route) => void router.navigate({ href: route })), [router]);
  useDeepLinks(landed, deepLinkDeps);

  useEffect(() => {
    if (landed || landing.current || !daemon.devicesLoaded) return;
    landing.current = true;
    void router.navigate({ href: landingPath(daemon.devices), replace: true }).finally(() => {
      firstLanding.done = true;
      setLanded(true);
    });
  }, [landed, daemon.devicesLoaded, daemon.devices, router]);

  return (
    <FirstLandingContext.Provider value={landed}>
      {landed ? <Outlet /> : <BootScreen detail={bootDetail(daemon.status, daemon.devicesLoaded)} />}
    </FirstLandingContext.Provider>
  );
}

/** The route "/": waits like the first screen, then lands (again) as soon as devices are known. */
export function IndexPage() {
  const daemon = useDaemon();
  const router = useRouter();
  useEffect(() => {
    if (!daemon.devicesLoaded) return;
    void router.navigate({ href: landingPath(daemon.devices), replace: true });
  }, [daemon.devicesLoaded, daemon.devices, router]);
  return <BootScreen detail={bootDetail(daemon.status, daemon.devicesLoaded)} />;
}

/** With `bench` in the page's query the factory station opens at once, without waiting. */
export function enterBenchModeIfAsked(location: Location): boolean {
  if (!new URLSearchParams(location.search).has('bench')) return false;
  location.hash = '#/factory';
  firstLanding.done = true;
  return true;
}
