// The cloud client a page talks to: the one it was given (tests, previews), else the program's
// default, which the cloud layer registers when it loads.
let defaultClient: unknown = null;

export function setDefaultApiClient(client: unknown): void {
  defaultClient = client;
}

export function useApiClient<C>(client?: C): C {
  if (client !== undefined) return client;
  if (defaultClient === null) throw new Error('no cloud client has been registered');
  return defaultClient as C;
}
