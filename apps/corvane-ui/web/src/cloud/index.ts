// The page's one cloud session: its stores, request functions and operations.
import { cloudAuthApi, cloudHttpTransport } from '../daemon';
import { hostBridge } from '../host/bridge';
import { dropCookies, httpFetch } from '../host/http';
import { CLOUD_ORIGIN } from './origin';
import { cloudOperations } from './operations';
import { desktopRestClient, webRedirects } from './desktop-client';
import { setDefaultApiClient } from '../kit/hooks/use-api-client';
import { createCloud, type AuthenticatedTransport } from './request';
import { pageStorage } from './session';
import { serviceSessionBackend, type AuthService } from './sign-in';

export { ApiError, CredentialRefusedError, NetworkError, SignInIncompleteError } from './errors';
export { CLOUD_ORIGIN } from './origin';
export type { Cloud, CloudAnswer, CloudMode, CloudRequestInit } from './request';
export type { Session } from './session';
export type { AccountProfileRecord, CloudOperations } from './operations';
export type { DesktopRestClient } from './desktop-client';
export { cloudErrorText, cloudErrorToast, cloudFieldErrors } from './error-text';
export { WebRedirectError } from './web-redirect';

export const cloud = createCloud({ origin: CLOUD_ORIGIN, storage: pageStorage(), fetch: httpFetch });
export const cloudRequest = cloud.cloudRequest;
export const cloudJson = cloud.cloudJson;
const operations = cloudOperations(cloud);
export const desktopCloud = {
  ...operations,
  signOut: (options: { clearKeychain?: boolean } = {}) => operations.signOut({ ...options, dropCookies }),
};

/** Where `connectCloud` tells the account provider before it raises its web redirect. */
export const cloudWebRedirects = webRedirects();
export const restClient = desktopRestClient({ origin: CLOUD_ORIGIN, cloudRequest: (input, init) => cloud.cloudRequest(input, init), redirects: cloudWebRedirects });
setDefaultApiClient(restClient);

let installed = false;

/** At start-up inside the shell, before any view loads the session: the service holds it. */
export function installCloudSession(): void {
  if (installed || !hostBridge()) return;
  installed = true;
  cloud.session.installBackend(serviceSessionBackend(cloudAuthApi as unknown as AuthService));
  const transport: AuthenticatedTransport = (record) => cloudHttpTransport({ ...record });
  cloud.installTransport(transport);
}
