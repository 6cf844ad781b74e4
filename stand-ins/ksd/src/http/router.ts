// HTTP routing for the server: method and path patterns, bounded JSON bodies, CORS for the
// configured web origins, and every failure answered as {error, message}.

import { STATUS_CODES } from "node:http";
import type { IncomingMessage, ServerResponse } from "node:http";
import type { Duplex } from "node:stream";
import { CheckError, jsonProblem, requestTarget } from "@ambrel/protocol";
import { HttpError, badRequest } from "./errors";

export const MAX_BODY_BYTES = 64 * 1024;

export interface Request {
  method: string;
  url: URL;
  params: Record<string, string>;
  headers: IncomingMessage["headers"];
  /** The peer's address, for "opened from the same network". */
  remote: string;
  /** The parsed JSON body; undefined when none was sent. */
  body: unknown;
  /** The raw body text, for form posts. */
  rawBody: string;
}

/** What a handler answers: JSON by default, or a page, a redirect or raw bytes. */
export type Reply =
  | { json: unknown; status?: number }
  | { html: string; status?: number }
  | { redirect: string }
  | { bytes: Buffer; type: string; filename?: string };

type Handler = (req: Request) => Promise<Reply> | Reply;

interface Route {
  method: string;
  segments: string[];
  handler: Handler;
}

export class Router {
  private readonly routes: Route[] = [];

  constructor(
    private readonly allowedOrigins: ReadonlySet<string>,
    /** Runs before every answer goes out: what the request changed is committed then. */
    private readonly beforeAnswer: () => void = () => undefined,
  ) {}

  add(method: string, pattern: string, handler: Handler): void {
    this.routes.push({ method, segments: pattern.split("/").slice(1), handler });
  }

  async handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const origin = req.headers.origin;
    const corsOk = typeof origin === "string" && this.allowedOrigins.has(origin);
    if (corsOk) {
      res.setHeader("Access-Control-Allow-Origin", origin);
      res.setHeader("Vary", "Origin");
      res.setHeader("Access-Control-Expose-Headers", "Content-Disposition");
    }
    try {
      const target = requestTarget(req.url);
      if (!target) {
        req.resume();
        throw badRequest("bad_target", "Requests name a path such as /v1/me.");
      }
      const url = new URL(req.url!, "http://ksd.invalid");
      const method = req.method ?? "GET";
      if (method === "OPTIONS") return this.preflight(corsOk, res);
      const match = this.match(method, target.path);
      if (match === "wrong_method") {
        req.resume();
        throw new HttpError(405, "method_not_allowed", "That endpoint doesn't take this method.");
      }
      if (!match) {
        req.resume();
        throw new HttpError(404, "not_found", "No such endpoint.");
      }
      const rawBody = await readBody(req);
      const request: Request = {
        method,
        url,
        params: match.params,
        headers: req.headers,
        remote: req.socket.remoteAddress ?? "",
        body: parseBody(rawBody, req.headers["content-type"]),
        rawBody,
      };
      const reply = await match.route.handler(request);
      this.beforeAnswer();
      send(res, reply);
    } catch (err) {
      if (err instanceof HttpError || err instanceof CheckError) {
        // A refused request may have changed something too (a wrong code counts as a try).
        this.beforeAnswer();
        const status = err instanceof HttpError ? err.status : 400;
        send(res, { json: { error: err.code, message: err.message }, status });
      } else {
        process.stderr.write(`ksd: request failed: ${err instanceof Error ? err.message : String(err)}\n`);
        send(res, { json: { error: "server_error", message: "Something went wrong on the server." }, status: 500 });
      }
    }
  }

  private preflight(corsOk: boolean, res: ServerResponse): void {
    if (!corsOk) {
      res.writeHead(403).end();
      return;
    }
    res.setHeader("Access-Control-Allow-Methods", "GET, POST, PATCH, DELETE, OPTIONS");
    res.setHeader("Access-Control-Allow-Headers", "Authorization, Content-Type");
    res.setHeader("Access-Control-Max-Age", "600");
    res.writeHead(204).end();
  }

  /** The matching route, "wrong_method" when only another method has this path, else undefined. */
  private match(method: string, path: string): { route: Route; params: Record<string, string> } | "wrong_method" | undefined {
    const parts = path.split("/").slice(1);
    let pathMatched = false;
    for (const route of this.routes) {
      const params = matchSegments(route.segments, parts);
      if (!params) continue;
      if (route.method === method) return { route, params };
      pathMatched = true;
    }
    return pathMatched ? "wrong_method" : undefined;
  }
}

function matchSegments(pattern: string[], parts: string[]): Record<string, string> | undefined {
  if (pattern.length !== parts.length) return undefined;
  const params: Record<string, string> = {};
  for (let i = 0; i < pattern.length; i++) {
    const want = pattern[i]!;
    const got = parts[i]!;
    if (want.startsWith(":")) {
      let value: string;
      try {
        value = decodeURIComponent(got);
      } catch {
        return undefined;
      }
      if (value === "") return undefined;
      params[want.slice(1)] = value;
    } else if (want !== got) {
      return undefined;
    }
  }
  return params;
}

function readBody(req: IncomingMessage): Promise<string> {
  const declared = Number(req.headers["content-length"] ?? 0);
  if (declared > MAX_BODY_BYTES) {
    req.resume();
    return Promise.reject(new HttpError(413, "too_large", "That request is too large."));
  }
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    req.on("data", (chunk: Buffer) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        req.removeAllListeners("data");
        req.resume();
        reject(new HttpError(413, "too_large", "That request is too large."));
        return;
      }
      chunks.push(chunk);
    });
    req.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
    req.on("error", reject);
  });
}

function parseBody(raw: string, contentType: string | undefined): unknown {
  if (raw.trim() === "") return undefined;
  const type = (contentType ?? "").split(";")[0]!.trim().toLowerCase();
  if (type === "application/x-www-form-urlencoded") return undefined;
  if (type !== "application/json") {
    throw new HttpError(415, "bad_content_type", "Bodies are JSON with the type application/json.");
  }
  let body: unknown;
  try {
    body = JSON.parse(raw);
  } catch {
    throw new HttpError(400, "bad_json", "That body isn't valid JSON.");
  }
  const problem = jsonProblem(body);
  if (problem) throw new HttpError(400, "bad_json", problem);
  return body;
}

/** A request the HTTP parser could not read is answered with why, and its connection ends. */
export function refuseUnreadable(err: NodeJS.ErrnoException, socket: Duplex): void {
  if (!socket.writable || err.code === "ECONNRESET") {
    socket.destroy();
    return;
  }
  const [status, code, message] =
    err.code === "HPE_HEADER_OVERFLOW"
      ? [431, "headers_too_large", "That request's headers are too large."]
      : err.code === "ERR_HTTP_REQUEST_TIMEOUT"
        ? [408, "timeout", "That request took too long to arrive."]
        : [400, "bad_request", "That request couldn't be read."];
  const body = JSON.stringify({ error: code, message });
  socket.end(
    `HTTP/1.1 ${status} ${STATUS_CODES[status]}\r\nContent-Type: application/json; charset=utf-8\r\n` +
      `Content-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`,
  );
}

function send(res: ServerResponse, reply: Reply): void {
  res.setHeader("Cache-Control", "no-store");
  if ("redirect" in reply) {
    res.writeHead(303, { Location: reply.redirect }).end();
  } else if ("html" in reply) {
    res.setHeader("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    res.writeHead(reply.status ?? 200, { "Content-Type": "text/html; charset=utf-8" }).end(reply.html);
  } else if ("bytes" in reply) {
    const headers: Record<string, string> = { "Content-Type": reply.type };
    if (reply.filename) headers["Content-Disposition"] = `attachment; filename="${reply.filename}"`;
    res.writeHead(200, headers).end(reply.bytes);
  } else {
    const text = JSON.stringify(reply.json ?? {});
    res.writeHead(reply.status ?? 200, { "Content-Type": "application/json; charset=utf-8" }).end(text);
  }
}
