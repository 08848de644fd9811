// Listening on a port or a Unix socket, shared by the service's channels and the control channel.
import { lstatSync, rmSync } from "node:fs";
import type * as net from "node:net";

/** Removes a socket file a killed run left at the path; anything else there stays. */
export function removeStaleSocket(file: string): void {
  try {
    if (lstatSync(file).isSocket()) rmSync(file);
  } catch {
    // nothing there
  }
}

/** Resolves once the server listens; rejects with the error that kept it from listening. */
export function listen(server: net.Server, where: net.ListenOptions): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(where, () => {
      server.off("error", reject);
      resolve();
    });
  });
}
