// Scripted misbehaviour, set through the control channel and consulted for every request.

export interface AnswerFault {
  /** method name, or "*" for every method */
  method: string;
  /** only requests whose parameters hold these members with these values */
  params?: Record<string, unknown>;
  delay_ms?: number;
  /** never answer */
  drop?: boolean;
  /** drop the connection instead of answering */
  close?: boolean;
  /** carry the request out, then drop the connection instead of answering */
  close_after?: boolean;
  /** answer with this error object */
  error?: { code: number; message: string; data?: unknown };
  /** answer with this result instead of the simulated one */
  result?: unknown;
  /** how many requests the rule applies to; unlimited when absent */
  times?: number;
}

export type AnswerAction = Omit<AnswerFault, "method" | "times" | "params">;

function matches(rule: AnswerFault, method: string, params: unknown): boolean {
  if (rule.method !== method && rule.method !== "*") return false;
  if (rule.params === undefined) return true;
  const given = params !== null && typeof params === "object" ? (params as Record<string, unknown>) : {};
  return Object.entries(rule.params).every(([k, v]) => JSON.stringify(given[k]) === JSON.stringify(v));
}

export class FaultTable {
  private rules: AnswerFault[] = [];

  add(rule: AnswerFault): void {
    this.rules.push({ ...rule });
  }

  clear(): void {
    this.rules = [];
  }

  list(): readonly AnswerFault[] {
    return this.rules;
  }

  /** The first rule that covers the method, used up by one when it is counted. */
  take(method: string, params?: unknown): AnswerAction | null {
    const index = this.rules.findIndex((r) => matches(r, method, params));
    if (index < 0) return null;
    const rule = this.rules[index]!;
    if (rule.times !== undefined) {
      rule.times -= 1;
      if (rule.times <= 0) this.rules.splice(index, 1);
    }
    const { method: _m, times: _t, params: _p, ...action } = rule;
    return action;
  }
}

/** Malformed output a control request can make the service send on open connections. */
export const RAW_KINDS = [
  "invalid-json", // a well-framed message whose body is not JSON
  "not-utf8", // a body (or, on the WebSocket, a binary message) that is not UTF-8
  "missing-length", // a header block without Content-Length
  "bad-length", // a Content-Length that does not parse
  "oversized-length", // a Content-Length above the 16 MiB limit
  "oversized-headers", // a header block longer than 8192 bytes
  "truncated", // a header announcing more body than is sent, then the connection closes
  "oversized-message", // a message of more than 16 MiB
  "empty", // a zero-length body
] as const;

export type RawKind = (typeof RAW_KINDS)[number];
