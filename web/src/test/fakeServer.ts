// A server stand-in behind the real Api client: answers by method and path, records every request.

import type { Fetch } from "../api";

export interface ServerRequest {
  method: string;
  path: string;
  /** The query string with its "?", or "". */
  query: string;
  /** The parsed JSON body, or undefined. */
  body: unknown;
  headers: Record<string, string>;
}

type Answer = { status: number; body: unknown };
type Handler = (request: ServerRequest) => Answer | Promise<Answer>;

/** A response with only what the Api client reads, so that answers settle in microtasks alone. */
function respond({ status, body }: Answer): Response {
  const text = JSON.stringify(body ?? {});
  return {
    ok: status >= 200 && status < 300,
    status,
    text: async () => text,
    arrayBuffer: async () => new TextEncoder().encode(text).buffer,
  } as unknown as Response;
}

export function ok(body: unknown = {}): Answer {
  return { status: 200, body };
}

export function refuse(status: number, error: string, message?: string): Answer {
  return { status, body: message === undefined ? { error } : { error, message } };
}

/** An answer the test gives later: `answer` settles the request. */
export function held(): { handler: Handler; answer: (a: Answer) => void; fail: () => void } {
  let settle: (a: Answer) => void = () => {};
  let reject: () => void = () => {};
  const pending = new Promise<Answer>((resolve, rejectPromise) => {
    settle = resolve;
    reject = () => rejectPromise(new TypeError("network down"));
  });
  return { handler: () => pending, answer: (a) => settle(a), fail: () => reject() };
}

export class FakeServer {
  readonly requests: ServerRequest[] = [];
  private readonly routes = new Map<string, Handler>();

  /** Answers "METHOD /path" (no query) with an answer or a handler; unknown routes get 404. */
  on(route: string, answer: Answer | Handler): this {
    this.routes.set(route, typeof answer === "function" ? answer : () => answer);
    return this;
  }

  readonly fetch: Fetch = async (url, init) => {
    const { pathname: path, search: query } = new URL(url);
    const method = init.method ?? "GET";
    const request: ServerRequest = {
      method,
      path,
      query,
      body: typeof init.body === "string" ? JSON.parse(init.body) : undefined,
      headers: { ...(init.headers as Record<string, string> | undefined) },
    };
    this.requests.push(request);
    const handler = this.routes.get(`${method} ${path}`);
    return respond(handler ? await handler(request) : refuse(404, "not_found"));
  };

  /** The requests made to a route, in order. */
  calls(route: string): ServerRequest[] {
    return this.requests.filter((r) => `${r.method} ${r.path}` === route);
  }
}
