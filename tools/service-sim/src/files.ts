// The files the service leaves for its clients. Each is replaced atomically so a reader never
// meets a half-written record; the discovery record holds the token, so files are private.
import { closeSync, fsyncSync, mkdirSync, openSync, renameSync, rmSync, writeSync } from "node:fs";
import { randomBytes } from "node:crypto";
import * as path from "node:path";

export function writeFileAtomic(file: string, text: string): void {
  const dir = path.dirname(file);
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  const temp = path.join(dir, `.${path.basename(file)}.${process.pid}.${randomBytes(4).toString("hex")}.tmp`);
  const fd = openSync(temp, "wx", 0o600);
  try {
    writeSync(fd, text);
    fsyncSync(fd);
  } finally {
    closeSync(fd);
  }
  try {
    renameSync(temp, file);
  } catch (e) {
    rmSync(temp, { force: true });
    throw e;
  }
  const dirFd = openSync(dir, "r");
  try {
    fsyncSync(dirFd);
  } finally {
    closeSync(dirFd);
  }
}

export interface DiscoveryRecord {
  ws_url: string | null;
  token: string | null;
  pipe_name: string | null;
  uds_path: string | null;
}

export function discoveryText(record: DiscoveryRecord): string {
  // Member order as the service writes it; Linux has no named pipe.
  return JSON.stringify({
    ws_url: record.ws_url,
    token: record.token,
    pipe_name: record.pipe_name,
    uds_path: record.uds_path,
  }) + "\n";
}

export interface StartupFailure {
  reason: string;
  at: string;
  daemon_version: string;
}

export function startupFailureText(record: StartupFailure): string {
  return JSON.stringify({ reason: record.reason, at: record.at, daemon_version: record.daemon_version }) + "\n";
}

export function removeFile(file: string): void {
  rmSync(file, { force: true });
}
