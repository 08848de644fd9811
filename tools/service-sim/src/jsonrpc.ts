// JSON-RPC 2.0 as the service speaks it: requests in, answers and notifications out.

export type RequestId = number | string | null;

export const ErrorCode = {
  parseError: -32700,
  invalidRequest: -32600,
  methodNotFound: -32601,
  invalidParams: -32602,
  internalError: -32603,
  notSimulated: -32000,
  incompatibleClient: -32001,
} as const;

/** A failure a method handler answers with; everything else a handler throws is a bug. */
export class RpcFault extends Error {
  constructor(
    readonly code: number,
    message: string,
    readonly data?: unknown,
  ) {
    super(message);
    this.name = "RpcFault";
  }
}

export function invalidParams(detail: string): RpcFault {
  return new RpcFault(ErrorCode.invalidParams, `invalid params: ${detail}`);
}

export interface IncomingRequest {
  id: RequestId | undefined; // undefined: a notification, which gets no answer
  method: string;
  params: unknown;
}

export type Incoming = { ok: true; request: IncomingRequest } | { ok: false; id: RequestId; fault: RpcFault };

function isRequestId(v: unknown): v is RequestId {
  return v === null || typeof v === "string" || (typeof v === "number" && Number.isInteger(v));
}

/** Reads one message text; a bad one yields the error answer it deserves. */
export function parseIncoming(text: string): Incoming {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (e) {
    return { ok: false, id: null, fault: new RpcFault(ErrorCode.parseError, `Parse error: ${(e as Error).message}`) };
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    return { ok: false, id: null, fault: new RpcFault(ErrorCode.invalidRequest, "Invalid Request: expected a JSON object") };
  }
  const obj = value as Record<string, unknown>;
  const hasId = Object.hasOwn(obj, "id");
  const id = hasId ? obj["id"] : undefined;
  if (hasId && !isRequestId(id)) {
    return { ok: false, id: null, fault: new RpcFault(ErrorCode.invalidRequest, "Invalid Request: bad id") };
  }
  const answerId = (id ?? null) as RequestId;
  if (obj["jsonrpc"] !== "2.0") {
    return { ok: false, id: answerId, fault: new RpcFault(ErrorCode.invalidRequest, 'Invalid Request: jsonrpc must be "2.0"') };
  }
  if (typeof obj["method"] !== "string") {
    return { ok: false, id: answerId, fault: new RpcFault(ErrorCode.invalidRequest, "Invalid Request: method must be a string") };
  }
  return { ok: true, request: { id: id as RequestId | undefined, method: obj["method"], params: obj["params"] ?? null } };
}

export function resultMessage(id: RequestId, result: unknown): string {
  return JSON.stringify({ jsonrpc: "2.0", id, result: result ?? null });
}

export function errorMessage(id: RequestId, fault: RpcFault): string {
  const error: Record<string, unknown> = { code: fault.code, message: fault.message };
  if (fault.data !== undefined) error["data"] = fault.data;
  return JSON.stringify({ jsonrpc: "2.0", id, error });
}

export function notificationMessage(method: string, params: unknown, subscription?: string): string {
  const msg: Record<string, unknown> = { jsonrpc: "2.0", method, params };
  if (subscription !== undefined) msg["subscription"] = subscription;
  return JSON.stringify(msg);
}

/** Params as an object; null (what the host sends for "no parameters") reads as empty. */
export function paramsObject(params: unknown): Record<string, unknown> {
  if (params === null || params === undefined) return {};
  if (typeof params !== "object" || Array.isArray(params)) throw invalidParams("expected an object");
  return params as Record<string, unknown>;
}
