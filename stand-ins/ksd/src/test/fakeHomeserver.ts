// A minimal in-memory homeserver for the server's tests: just the client-server calls that
// provisioning makes, with user-interactive auth where a real homeserver asks for it.

import { createServer } from "node:http";
import type { IncomingMessage, ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { randomUUID } from "node:crypto";

interface FakeUser {
  password: string;
  deactivated: boolean;
  ignored: Record<string, unknown> | null;
}

export interface FakeRoom {
  id: string;
  creator: string;
  encrypted: boolean;
  isDirect: boolean;
  invited: Set<string>;
  joined: Set<string>;
}

export interface FakeHomeserver {
  url: string;
  users: Map<string, FakeUser>;
  /** Access token → the user and device it belongs to. */
  tokens: Map<string, { userId: string; deviceId: string }>;
  rooms: Map<string, FakeRoom>;
  pushers: Array<{ userId: string; pushkey: string; url: string }>;
  /** Every call, as "METHOD path". */
  calls: string[];
  /** While true, every call fails with 503 (the homeserver is down). */
  down: boolean;
  devicesOf(userId: string): string[];
  close(): Promise<void>;
}

const SERVER_NAME = "fake.test";

export async function startFakeHomeserver(registrationToken: string): Promise<FakeHomeserver> {
  const hs: Omit<FakeHomeserver, "url" | "close"> = {
    users: new Map(),
    tokens: new Map(),
    rooms: new Map(),
    pushers: [],
    calls: [],
    down: false,
    devicesOf: (userId) => [...hs.tokens.values()].filter((t) => t.userId === userId).map((t) => t.deviceId),
  };
  const uiaSessions = new Set<string>();

  const handle = async (req: IncomingMessage, res: ServerResponse) => {
    const url = new URL(req.url ?? "/", "http://x");
    const path = url.pathname;
    hs.calls.push(`${req.method} ${path}`);
    const chunks: Buffer[] = [];
    for await (const chunk of req) chunks.push(chunk as Buffer);
    const body = chunks.length ? (JSON.parse(Buffer.concat(chunks).toString()) as Record<string, any>) : {};
    const reply = (status: number, json: unknown) =>
      res.writeHead(status, { "Content-Type": "application/json" }).end(JSON.stringify(json));
    const error = (status: number, errcode: string) => reply(status, { errcode, error: errcode });
    if (hs.down) return error(503, "M_UNAVAILABLE");
    const uia = (stage: string, ok: (auth: Record<string, any>) => boolean, done: () => void) => {
      const auth = body.auth as Record<string, any> | undefined;
      if (auth && uiaSessions.has(auth.session) && auth.type === stage && ok(auth)) {
        uiaSessions.delete(auth.session);
        return done();
      }
      const session = randomUUID();
      uiaSessions.add(session);
      reply(401, { session, flows: [{ stages: [stage] }], params: {}, ...(auth ? { errcode: "M_FORBIDDEN" } : {}) });
    };
    const token = (req.headers.authorization ?? "").replace(/^Bearer /, "");
    const who = hs.tokens.get(token);

    if (req.method === "POST" && path === "/_matrix/client/v3/register") {
      const userId = `@${body.username}:${SERVER_NAME}`;
      return uia(
        "m.login.registration_token",
        (a) => a.token === registrationToken,
        () => {
          if (hs.users.has(userId)) return error(400, "M_USER_IN_USE");
          hs.users.set(userId, { password: body.password, deactivated: false, ignored: null });
          reply(200, { user_id: userId });
        },
      );
    }
    if (req.method === "POST" && path === "/_matrix/client/v3/login") {
      const userId = `@${body.identifier?.user}:${SERVER_NAME}`;
      const user = hs.users.get(userId);
      if (!user || user.deactivated || user.password !== body.password) return error(403, "M_FORBIDDEN");
      const deviceId = String(body.device_id ?? randomUUID());
      for (const [t, owner] of hs.tokens) if (owner.userId === userId && owner.deviceId === deviceId) hs.tokens.delete(t);
      const accessToken = `syt_${randomUUID()}`;
      hs.tokens.set(accessToken, { userId, deviceId });
      return reply(200, { user_id: userId, access_token: accessToken, device_id: deviceId });
    }
    if (!who) return error(401, "M_UNKNOWN_TOKEN");
    if (req.method === "POST" && path === "/_matrix/client/v3/logout") {
      hs.tokens.delete(token);
      return reply(200, {});
    }
    if (req.method === "POST" && path === "/_matrix/client/v3/createRoom") {
      const id = `!${randomUUID()}:${SERVER_NAME}`;
      const encrypted = (body.initial_state ?? []).some((e: any) => e.type === "m.room.encryption");
      hs.rooms.set(id, {
        id,
        creator: who.userId,
        encrypted,
        isDirect: body.is_direct === true,
        invited: new Set(body.invite ?? []),
        joined: new Set([who.userId]),
      });
      return reply(200, { room_id: id });
    }
    const join = path.match(/^\/_matrix\/client\/v3\/join\/(.+)$/);
    if (req.method === "POST" && join) {
      const room = hs.rooms.get(decodeURIComponent(join[1]!));
      if (!room || !room.invited.has(who.userId)) return error(403, "M_FORBIDDEN");
      room.joined.add(who.userId);
      return reply(200, { room_id: room.id });
    }
    const ignored = path.match(/^\/_matrix\/client\/v3\/user\/(.+)\/account_data\/m\.ignored_user_list$/);
    if (ignored) {
      const user = hs.users.get(decodeURIComponent(ignored[1]!));
      if (!user || decodeURIComponent(ignored[1]!) !== who.userId) return error(403, "M_FORBIDDEN");
      if (req.method === "GET") return user.ignored ? reply(200, { ignored_users: user.ignored }) : error(404, "M_NOT_FOUND");
      user.ignored = body.ignored_users;
      return reply(200, {});
    }
    if (req.method === "POST" && path === "/_matrix/client/v3/account/deactivate") {
      const user = hs.users.get(who.userId)!;
      const localpart = who.userId.slice(1).split(":")[0];
      return uia(
        "m.login.password",
        (a) => a.identifier?.user === localpart && a.password === user.password,
        () => {
          user.deactivated = true;
          for (const [t, owner] of hs.tokens) if (owner.userId === who.userId) hs.tokens.delete(t);
          reply(200, { id_server_unbind_result: "no-support" });
        },
      );
    }
    if (req.method === "POST" && path === "/_matrix/client/v3/pushers/set") {
      hs.pushers.push({ userId: who.userId, pushkey: body.pushkey, url: body.data?.url });
      return reply(200, {});
    }
    error(404, "M_UNRECOGNIZED");
  };

  const server = createServer((req, res) => void handle(req, res));
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  return Object.assign(hs, {
    url: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  });
}
