// What the sign-in page and the account frame ask of the background service and the desktop.
import { createContext, useContext } from 'react';
import { openExternal } from '../../app/shell-env';
import { cloudAuthApi, desktopCloud } from './account-deps';

export interface SignInService {
  methods(): Promise<unknown>;
  status(): Promise<unknown>;
  startBrowserSignIn(): Promise<unknown>;
  subscribeAuthEvents(handler: (event: unknown) => void): Promise<() => unknown>;
  cancelSignIn(): Promise<unknown>;
  requestPasswordReset(email: string): Promise<void>;
  openUrl(url: string): void;
}

export const defaultSignInService: SignInService = {
  methods: () => cloudAuthApi.signInMethods(),
  status: () => cloudAuthApi.status(),
  startBrowserSignIn: () => cloudAuthApi.startBrowserSignIn(),
  subscribeAuthEvents: (handler) => cloudAuthApi.subscribeAuthEvents(handler) as Promise<() => unknown>,
  cancelSignIn: () => cloudAuthApi.cancelSignIn(),
  requestPasswordReset: (email) => desktopCloud.requestPasswordReset(email),
  openUrl: (url) => void openExternal(url),
};

export const SignInServiceContext = createContext<SignInService>(defaultSignInService);

export function useSignInService(): SignInService {
  return useContext(SignInServiceContext);
}

export function member(value: unknown, key: string): unknown {
  return value !== null && typeof value === 'object' ? (value as Record<string, unknown>)[key] : undefined;
}
