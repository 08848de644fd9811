// The service core: routes each request through the fault table to its handler, keeps the
// connections and their subscriptions, and publishes notifications. Method handlers live in
// per-area modules and are added to the table by name; the core knows none of them.
import { FaultTable } from "./faults.js";
import { CallJournal } from "./journal.js";
import {
  ErrorCode,
  RpcFault,
  errorMessage,
  invalidParams,
  notificationMessage,
  paramsObject,
  parseIncoming,
  resultMessage,
} from "./jsonrpc.js";
import { eventTopic, type Registry, type RegistryEntry } from "./registry.js";
import type { Session, Subscription } from "./session.js";

/** A handler's answer that must not be sent (the method chose to stay silent). */
export const NO_ANSWER: unique symbol = Symbol("no answer");

export interface MethodContext {
  readonly service: Service;
  readonly session: Session;
  readonly method: string;
  readonly entry: RegistryEntry;
  readonly params: unknown;
  /** runs once the answer has been written, for notifications that must follow it */
  afterAnswer(fn: () => void): void;
}

export type Handler = (ctx: MethodContext) => unknown | Promise<unknown>;

export type MethodTable = Map<string, Handler>;

export interface ServiceOptions {
  registry: Registry;
  handlers: MethodTable;
  faults?: FaultTable;
  journal?: CallJournal;
  delay?: (ms: number) => Promise<void>;
  /** the clock of the journal's start and answer times */
  now?: () => number;
  log?: (line: string) => void;
}

const realDelay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export class Service {
  readonly registry: Registry;
  readonly faults: FaultTable;
  readonly journal: CallJournal;
  private readonly handlers: MethodTable;
  private readonly delay: (ms: number) => Promise<void>;
  private readonly now: () => number;
  private readonly log: (line: string) => void;
  private readonly sessions = new Set<Session>();
  private nextSubscription = 1;

  constructor(options: ServiceOptions) {
    this.registry = options.registry;
    this.handlers = options.handlers;
    this.faults = options.faults ?? new FaultTable();
    this.journal = options.journal ?? new CallJournal();
    this.delay = options.delay ?? realDelay;
    this.now = options.now ?? Date.now;
    this.log = options.log ?? (() => {});
    for (const name of this.handlers.keys()) {
      if (!this.registry.methods.has(name)) this.log(`handler for ${name} is unreachable: the registry lacks it`);
    }
  }

  attach(session: Session): void {
    this.sessions.add(session);
    this.journal.opened(session);
  }

  detach(session: Session): void {
    if (this.sessions.delete(session)) this.journal.closed(session);
    session.subscriptions.clear();
  }

  openSessions(): Session[] {
    return [...this.sessions];
  }

  /** Handles one inbound message text of a session. */
  async receive(session: Session, text: string): Promise<void> {
    const incoming = parseIncoming(text);
    if (!incoming.ok) {
      session.send(errorMessage(incoming.id, incoming.fault));
      return;
    }
    const { id, method, params } = incoming.request;
    const entry = this.journal.called(session, method, params, this.now());
    const fault = this.faults.take(method, params);
    if (fault?.delay_ms) await this.delay(fault.delay_ms);
    if (session.closed) return;
    if (fault?.close) {
      session.close();
      return;
    }
    if (fault?.drop) return;

    const after: Array<() => void> = [];
    let answer: string | typeof NO_ANSWER;
    const answerId = id ?? null;
    if (fault?.error) {
      answer = errorMessage(answerId, new RpcFault(fault.error.code, fault.error.message, fault.error.data));
    } else if (fault && Object.hasOwn(fault, "result")) {
      answer = resultMessage(answerId, fault.result);
    } else {
      try {
        const result = await this.invoke(session, method, params, (fn) => after.push(fn));
        answer = result === NO_ANSWER ? NO_ANSWER : resultMessage(answerId, result);
      } catch (e) {
        const failure =
          e instanceof RpcFault ? e : new RpcFault(ErrorCode.internalError, `internal error: ${(e as Error).message}`);
        if (!(e instanceof RpcFault)) this.log(`${method} failed: ${(e as Error).stack ?? e}`);
        answer = errorMessage(answerId, failure);
      }
    }
    // A request without an id is a notification: it is acted on but never answered.
    if (fault?.close_after) session.close();
    if (answer === NO_ANSWER || id === undefined || session.closed) return;
    session.send(answer);
    entry.answered_ms = this.now();
    for (const fn of after) fn();
  }

  private invoke(session: Session, method: string, params: unknown, afterAnswer: (fn: () => void) => void): unknown {
    const entry = this.registry.methods.get(method);
    if (entry === undefined) throw new RpcFault(ErrorCode.methodNotFound, `Method not found: ${method}`);
    const ctx: MethodContext = { service: this, session, method, entry, params, afterAnswer };
    const handler = this.handlers.get(method);
    if (handler !== undefined) return handler(ctx);
    if (entry.kind === "subscribe") return { subscription_id: this.subscribe(session, method, params).id };
    if (entry.kind === "unsubscribe") return this.unsubscribe(session, method, params);
    throw new RpcFault(ErrorCode.notSimulated, `${method} is not simulated by the service stand-in`);
  }

  /** Opens a subscription of a session for a subscribe method; its events are "<area>.event". */
  subscribe(session: Session, method: string, params: unknown): Subscription {
    const sub: Subscription = {
      id: `sub-${this.nextSubscription++}`,
      topic: eventTopic(method),
      params: paramsObject(params),
    };
    session.subscriptions.set(sub.id, sub);
    return sub;
  }

  unsubscribe(session: Session, method: string, params: unknown): null {
    const p = paramsObject(params);
    const id = p["subscription_id"];
    if (typeof id !== "string") throw invalidParams("subscription_id must be a string");
    const sub = session.subscriptions.get(id);
    if (sub === undefined || sub.topic !== eventTopic(method)) {
      throw invalidParams(`no subscription ${id} of ${eventTopic(method)} on this connection`);
    }
    session.subscriptions.delete(id);
    return null;
  }

  /** Sends a notification to one subscription. */
  notify(session: Session, sub: Subscription, params: unknown): void {
    if (!session.closed) session.send(notificationMessage(sub.topic, params, sub.id));
  }

  /** Sends a notification that needs no subscription to every open connection; answers how many. */
  broadcast(topic: string, params: unknown): number {
    let count = 0;
    for (const session of this.sessions) {
      if (session.closed) continue;
      session.send(notificationMessage(topic, params));
      count++;
    }
    return count;
  }

  /**
   * Sends a notification to every subscription of the topic (optionally only those the filter
   * admits); answers how many received it.
   */
  publish(topic: string, params: unknown, admit: (sub: Subscription) => boolean = () => true): number {
    let count = 0;
    for (const session of this.sessions) {
      for (const sub of session.subscriptions.values()) {
        if (sub.topic === topic && admit(sub)) {
          this.notify(session, sub, params);
          count++;
        }
      }
    }
    return count;
  }
}
