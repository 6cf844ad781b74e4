// Registration with the shared registration token, password login, logout, whoami and deactivation.
import { timingSafeEqual, createHash } from "node:crypto";
import { MatrixError, forbidden } from "../http/errors";
import type { Reply, Router } from "../http/router";
import { object, optionalBoolean, optionalObject, optionalString, requiredString, type Json } from "../http/validate";
import type { User } from "../state/accounts";
import { randomLetters } from "../state/ids";
import type { Services } from "../state/services";

const V3 = "/_matrix/client/v3";
const LOCALPART = /^[a-z0-9._=\-/+]+$/;

export function addAuthRoutes(router: Router, s: Services): void {
  router.add(
    "POST",
    `${V3}/register`,
    async (req) => {
      refuseWhileGuessing(s, req.remote);
      if (req.query.get("kind") === "guest") {
        throw new MatrixError(403, "M_GUEST_ACCESS_FORBIDDEN", "Guest access is disabled");
      }
      const token = s.registrationToken;
      if (token === undefined) throw forbidden("Registration is disabled");
      const body = object(req.body);
      const requested = optionalString(body, "username");
      const localpart = requested ?? randomLetters(12).toLowerCase();
      const checkName = (): void => {
        if (!LOCALPART.test(localpart) || s.accounts.userIdFor(localpart).length > 255) {
          throw new MatrixError(400, "M_INVALID_USERNAME", "User ID can only contain a-z, 0-9, and . _ = - / +");
        }
        if (s.accounts.users.has(s.accounts.userIdFor(localpart))) {
          throw new MatrixError(400, "M_USER_IN_USE", "User ID already taken.");
        }
      };
      checkName();
      await s.uia.complete(body.auth, "m.login.registration_token", undefined, async (auth) => {
        const right = typeof auth.token === "string" && sameSecret(auth.token, token);
        if (!right) s.guesses.count(req.remote);
        return right;
      });
      const password = requiredString(body, "password");
      const deviceId = optionalString(body, "device_id");
      const displayName = optionalString(body, "initial_device_display_name");
      const inhibitLogin = optionalBoolean(body, "inhibit_login") ?? false;
      checkName();
      const user = await s.accounts.createUser(localpart, password);
      if (inhibitLogin) return { json: { user_id: user.userId, home_server: s.serverName } };
      return signedInReply(s, user, deviceId, displayName);
    },
    { auth: false },
  );

  router.add("GET", `${V3}/login`, () => ({ json: { flows: [{ type: "m.login.password" }] } }), { auth: false });

  router.add(
    "POST",
    `${V3}/login`,
    async (req) => {
      refuseWhileGuessing(s, req.remote);
      const body = object(req.body);
      if (body.type !== "m.login.password") throw new MatrixError(400, "M_UNKNOWN", "Unknown login type");
      const identifier = optionalObject(body, "identifier");
      let name: string;
      if (identifier) {
        if (identifier.type !== "m.id.user") {
          throw new MatrixError(400, "M_UNKNOWN", "Only user identifiers are supported");
        }
        name = requiredString(identifier, "user");
      } else {
        name = requiredString(body, "user");
      }
      const password = requiredString(body, "password");
      const deviceId = optionalString(body, "device_id");
      const displayName = optionalString(body, "initial_device_display_name");
      const userId = name.startsWith("@") ? name : s.accounts.userIdFor(name.toLowerCase());
      const user = s.accounts.users.get(userId);
      const refused = forbidden("Invalid username or password");
      if (!user || !(await s.accounts.checkPassword(user, password))) {
        s.guesses.count(req.remote);
        throw refused;
      }
      if (user.deactivated) throw new MatrixError(403, "M_USER_DEACTIVATED", "This account has been deactivated");
      return signedInReply(s, user, deviceId, displayName);
    },
    { auth: false },
  );

  router.add("POST", `${V3}/logout`, (req) => {
    s.accounts.removeDevice(req.session.userId, req.session.deviceId);
    return { json: {} };
  });

  router.add("POST", `${V3}/logout/all`, (req) => {
    for (const deviceId of [...s.accounts.user(req.session).devices.keys()]) {
      s.accounts.removeDevice(req.session.userId, deviceId);
    }
    return { json: {} };
  });

  router.add("POST", `${V3}/account/deactivate`, async (req) => {
    const body = object(req.body);
    const user = s.accounts.user(req.session);
    await s.uia.complete(body.auth, "m.login.password", user.userId, (auth) => passwordMatches(s, user, auth));
    for (const room of s.rooms.ofUser(user.userId)) {
      const membership = room.membership(user.userId);
      if (membership === "join" || membership === "invite") s.roomOps.leave(user.userId, room.roomId);
    }
    s.accounts.deactivate(user);
    return { json: { id_server_unbind_result: "no-support" } };
  });

  router.add("GET", `${V3}/account/whoami`, (req) => ({
    json: { user_id: req.session.userId, device_id: req.session.deviceId, is_guest: false },
  }));
}

/** An address that guessed wrong too often waits before it may try again. */
function refuseWhileGuessing(s: Services, remote: string): void {
  const wait = s.guesses.retryAfter(remote);
  if (wait > 0) throw new MatrixError(429, "M_LIMIT_EXCEEDED", "Too many failed attempts", { retry_after_ms: wait });
}

/** Signs a device in and answers with its credentials, as registration and login both do. */
function signedInReply(s: Services, user: User, deviceId: string | undefined, displayName: string | undefined): Reply {
  const signedIn = s.accounts.signIn(user, deviceId, displayName);
  return {
    json: {
      user_id: user.userId,
      access_token: signedIn.accessToken,
      device_id: signedIn.deviceId,
      home_server: s.serverName,
    },
  };
}

/** Whether an `m.login.password` stage names this user (or no one) and gives the user's password. */
export async function passwordMatches(s: Services, user: User, auth: Json): Promise<boolean> {
  const identifier = auth.identifier as Record<string, unknown> | undefined;
  const named = identifier?.user ?? auth.user;
  const sameUser = named === undefined || named === user.userId || named === user.localpart;
  return sameUser && typeof auth.password === "string" && (await s.accounts.checkPassword(user, auth.password));
}

/** Compares two secrets in constant time. */
function sameSecret(given: string, expected: string): boolean {
  const digest = (text: string): Buffer => createHash("sha256").update(text).digest();
  return timingSafeEqual(digest(given), digest(expected));
}
