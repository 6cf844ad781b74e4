// Route table: path templates with {name} segments, matched against request paths.
import type { IncomingHttpHeaders } from "node:http";
import { invalidParam } from "./errors";
import type { Session } from "../state/accounts";

/** What a handler sees of one request. */
export interface Request {
  method: string;
  path: string;
  params: Record<string, string>;
  query: URLSearchParams;
  headers: IncomingHttpHeaders;
  /** The parsed JSON body for JSON routes ({} when the body was empty). */
  body: unknown;
  /** The body's bytes for raw routes. */
  raw: Buffer;
  /** The client's address. */
  remote: string;
  /** The signed-in device, for routes that need one. */
  session: Session;
  /** Aborted when the client goes away. */
  signal: AbortSignal;
}

export type Reply = { status?: number; json: unknown } | { status?: number; bytes: Buffer; headers: Record<string, string> };

export type Handler = (req: Request) => Reply | Promise<Reply>;

/** A JSON body is at most one event's size... */
export const MAX_JSON_BYTES = 64 * 1024;
/** ...or, on the calls that carry many keys or messages at once, this. */
export const MAX_BULK_JSON_BYTES = 1024 * 1024;

export interface RouteOptions {
  /** Whether an access token is required (default true). */
  auth?: boolean;
  /**
   * How the body is read: JSON of one event's size at most (default), JSON of up to a mebibyte for
   * batches of keys or messages, or bytes up to the media limit.
   */
  body?: "json" | "bulk" | "raw";
}

export interface Route extends Required<RouteOptions> {
  method: string;
  template: string;
  handler: Handler;
  segments: string[];
}

export type Match = { route: Route; params: Record<string, string> } | { methodNotAllowed: true } | undefined;

export class Router {
  readonly routes: Route[] = [];

  add(method: string, template: string, handler: Handler, options: RouteOptions = {}): void {
    this.routes.push({
      method,
      template,
      handler,
      segments: template.split("/"),
      auth: options.auth ?? true,
      body: options.body ?? "json",
    });
  }

  match(method: string, path: string): Match {
    const segments = path.split("/");
    let pathKnown = false;
    for (const route of this.routes) {
      const params = matchSegments(route.segments, segments);
      if (!params) continue;
      if (route.method === method) return { route, params };
      pathKnown = true;
    }
    return pathKnown ? { methodNotAllowed: true } : undefined;
  }
}

function matchSegments(template: string[], actual: string[]): Record<string, string> | undefined {
  if (template.length !== actual.length) return undefined;
  const params: Record<string, string> = {};
  for (let i = 0; i < template.length; i++) {
    const want = template[i]!;
    const got = actual[i]!;
    if (want.startsWith("{") && want.endsWith("}")) {
      params[want.slice(1, -1)] = decodeSegment(got);
    } else if (want !== got) {
      return undefined;
    }
  }
  return params;
}

function decodeSegment(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    throw invalidParam("Malformed percent-encoding in the request path");
  }
}
