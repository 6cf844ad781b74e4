// The homeserver: an HTTP server on 127.0.0.1 that routes the Matrix client-server API to the in-memory state.
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import { closeGracefully, requestTarget, type RequestTarget } from "@ambrel/protocol";
import type { AddressInfo } from "node:net";
import { setTimeout as sleep } from "node:timers/promises";
import { addAdminRoutes, ADMIN_PREFIX } from "./api/admin";
import { addAuthRoutes } from "./api/auth";
import { addBackupRoutes } from "./api/backup";
import { addClientRoutes } from "./api/client";
import { addEphemeralRoutes } from "./api/ephemeral";
import { addEventRoutes } from "./api/events";
import { addKeyRoutes } from "./api/keys";
import { addMediaRoutes } from "./api/media";
import { addRoomRoutes } from "./api/rooms";
import { addSyncRoutes } from "./api/sync";
import { Hooks } from "./hooks";
import { parseJson, readBody } from "./http/body";
import { MatrixError, badJson, missingToken, unknownToken, unrecognized } from "./http/errors";
import { MAX_BULK_JSON_BYTES, MAX_JSON_BYTES, Router, type Reply, type Route } from "./http/router";
import type { Session } from "./state/accounts";
import { MAX_UPLOAD_BYTES, type UploadHold } from "./state/media";
import { createServices, type Services } from "./state/services";

export interface HomeserverOptions {
  /** The port on 127.0.0.1; 0 (the default) picks a free one. */
  port?: number;
  /** The server name in user, room and media ids (default "localhost"). */
  serverName?: string;
  /** The shared secret that registration asks for; without one registration is closed. */
  registrationToken?: string;
  /** Serves the test hooks over HTTP under /_test/ (off by default). */
  admin?: boolean;
  /** The clock of what expires (interactive-auth sessions, attempt windows); tests move it. */
  now?: () => number;
  /** What one account may keep uploaded (256 MiB by default). */
  mediaQuotaBytes?: number;
  /** The folder that keeps the database and media across restarts; without one, all is in memory. */
  dataDir?: string;
}

export interface Homeserver {
  /** The base URL clients use, e.g. "http://127.0.0.1:8008". */
  url: string;
  port: number;
  serverName: string;
  hooks: Hooks;
  close(): Promise<void>;
}

const BODY_LIMITS = { json: MAX_JSON_BYTES, bulk: MAX_BULK_JSON_BYTES, raw: MAX_UPLOAD_BYTES } as const;
const CORS_HEADERS = {
  "Access-Control-Allow-Origin": "*",
  "Access-Control-Allow-Methods": "GET, POST, PUT, DELETE, OPTIONS",
  "Access-Control-Allow-Headers": "X-Requested-With, Content-Type, Authorization",
};

export async function startHomeserver(options: HomeserverOptions = {}): Promise<Homeserver> {
  const serverName = options.serverName ?? "localhost";
  const services = createServices(serverName, options.registrationToken, {
    now: options.now,
    mediaQuotaBytes: options.mediaQuotaBytes,
    dataDir: options.dataDir,
  });
  const hooks = new Hooks(services);
  const client = clientRouter(services);
  const admin = options.admin ? new Router() : undefined;
  if (admin) addAdminRoutes(admin, hooks, serverName);

  const server = createServer((req, res) => {
    handle(req, res, services, hooks, client, admin).catch((error: unknown) => {
      process.stderr.write(`homeserver: ${error instanceof Error ? error.stack : String(error)}\n`);
      if (!res.headersSent) res.writeHead(500);
      res.end();
    });
  });
  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port ?? 0, "127.0.0.1", () => resolve());
  });
  const port = (server.address() as AddressInfo).port;
  let closing: Promise<void> | undefined;
  const stop = async (): Promise<void> => {
    // Waiting syncs are answered with what they have, and the answer goes out before the connection ends.
    services.stream.close();
    services.rooms.close();
    await closeGracefully(server);
    services.persistence.close();
  };
  return {
    url: `http://127.0.0.1:${port}`,
    port,
    serverName,
    hooks,
    close: () => (closing ??= stop()),
  };
}

/** Every client-server API route this server answers. */
export function clientRouter(services: Services): Router {
  const router = new Router();
  const groups = [
    addClientRoutes,
    addAuthRoutes,
    addSyncRoutes,
    addRoomRoutes,
    addEventRoutes,
    addEphemeralRoutes,
    addKeyRoutes,
    addBackupRoutes,
    addMediaRoutes,
  ];
  for (const add of groups) add(router, services);
  return router;
}

async function handle(
  req: IncomingMessage,
  res: ServerResponse,
  s: Services,
  hooks: Hooks,
  client: Router,
  admin: Router | undefined,
): Promise<void> {
  const at = Date.now();
  const url = requestTarget(req.url);
  if (!url) {
    req.resume();
    send(res, errorReply(unrecognized(400)));
    return;
  }
  const method = req.method ?? "GET";
  const isAdmin = url.path.startsWith(ADMIN_PREFIX);
  if (!isAdmin) for (const [name, value] of Object.entries(CORS_HEADERS)) res.setHeader(name, value);
  if (method === "OPTIONS" && !isAdmin) {
    res.writeHead(204).end();
    return;
  }
  const aborted = new AbortController();
  res.on("close", () => aborted.abort());

  let route: Route | undefined;
  let session: Session | undefined;
  let reply: Reply;
  let upload: UploadHold | undefined;
  try {
    const match = (isAdmin ? admin : client)?.match(method, url.path);
    if (!match) throw unrecognized(404);
    if ("methodNotAllowed" in match) throw unrecognized(405);
    route = match.route;
    if (!isAdmin) await injected(hooks, method, route.template, url.path, aborted.signal);
    // A web page can send a cross-origin POST without asking first only with a plain content type, so
    // the admin path takes POSTs as JSON alone and stays out of reach of pages in a browser.
    if (isAdmin && method === "POST" && !isJsonContentType(req.headers["content-type"])) {
      throw badJson("Admin requests are sent as application/json");
    }
    if (route.auth) session = authenticate(s, req, url);
    // An upload counts against its account's quota while it arrives.
    if (route.body === "raw" && session) upload = s.media.hold(session.userId, Number(req.headers["content-length"] ?? 0));
    const raw = await readBody(req, upload?.room ?? BODY_LIMITS[route.body]);
    reply = await route.handler({
      method,
      path: url.path,
      params: match.params,
      query: url.query,
      headers: req.headers,
      body: route.body === "raw" ? undefined : parseJson(raw),
      raw,
      remote: req.socket.remoteAddress ?? "",
      session: session as Session,
      signal: aborted.signal,
    });
  } catch (error) {
    reply = errorReply(error);
    if (error instanceof MatrixError && error.status === 413) res.setHeader("Connection", "close");
  } finally {
    upload?.release();
  }
  if (session && method !== "GET" && s.accounts.users.has(session.userId)) changedBy(s, session, route!);
  // Whatever the request changed is committed before its answer goes out.
  s.persistence.flush();
  send(res, reply);
  if (!isAdmin) {
    const query = new URLSearchParams(url.query);
    query.delete("access_token");
    hooks.record({
      method,
      path: url.path,
      query: query.toString(),
      route: route?.template,
      status: reply.status ?? 200,
      userId: session?.userId,
      deviceId: session?.deviceId,
      at,
      durationMs: Date.now() - at,
    });
  }
}

/** Marks what a change by a device may have touched of its own: its account, the device, its backup. */
function changedBy(s: Services, session: Session, route: Route): void {
  const user = s.accounts.users.get(session.userId)!;
  s.persistence.user(user);
  const device = user.devices.get(session.deviceId);
  if (device) s.persistence.device(device);
  if (route.template.includes("/room_keys/")) s.persistence.backup(user);
}

/** Applies a delay and then a failure that a test asked for on this route. */
async function injected(hooks: Hooks, method: string, template: string, path: string, signal: AbortSignal): Promise<void> {
  const delay = hooks.takeDelay(method, template, path);
  if (delay > 0) await sleep(delay, undefined, { signal }).catch(() => undefined);
  const failure = hooks.takeFailure(method, template, path);
  if (failure) throw new MatrixError(failure.status, failure.errcode!, failure.error!);
}

function authenticate(s: Services, req: IncomingMessage, url: RequestTarget): Session {
  const header = req.headers.authorization;
  let token: string | null;
  if (header !== undefined) {
    const match = /^Bearer\s+(\S+)$/i.exec(header);
    if (!match) throw missingToken();
    token = match[1]!;
  } else {
    token = url.query.get("access_token");
  }
  if (!token) throw missingToken();
  const session = s.accounts.session(token);
  if (!session) throw unknownToken();
  return session;
}

function isJsonContentType(value: string | undefined): boolean {
  return value?.split(";")[0]!.trim().toLowerCase() === "application/json";
}

function errorReply(error: unknown): Reply {
  if (error instanceof MatrixError) return { status: error.status, json: error.body() };
  process.stderr.write(`homeserver: ${error instanceof Error ? error.stack : String(error)}\n`);
  return { status: 500, json: { errcode: "M_UNKNOWN", error: "Internal server error" } };
}

function send(res: ServerResponse, reply: Reply): void {
  if (res.destroyed || res.writableEnded) return;
  const status = reply.status ?? 200;
  if ("bytes" in reply) {
    res.writeHead(status, { ...reply.headers, "Content-Length": reply.bytes.length }).end(reply.bytes);
    return;
  }
  const body = Buffer.from(JSON.stringify(reply.json));
  res.writeHead(status, { "Content-Type": "application/json", "Content-Length": body.length }).end(body);
}
