// The few calls of the standard Matrix client-server API that provisioning needs.

const TIMEOUT_MS = 10_000;

export class MatrixError extends Error {
  constructor(
    readonly status: number,
    readonly errcode: string,
    message: string,
    readonly body: Record<string, unknown> = {},
  ) {
    super(message);
  }
}

export interface MatrixLogin {
  userId: string;
  accessToken: string;
  deviceId: string;
}

interface Uia {
  session?: string;
  flows?: Array<{ stages?: string[] }>;
  completed?: string[];
}

export class MatrixClient {
  constructor(private readonly baseUrl: string) {}

  /** Registers a user through user-interactive auth with a registration token; returns the user id. */
  async register(localpart: string, password: string, registrationToken: string): Promise<string> {
    const body = { username: localpart, password, inhibit_login: true };
    const answer = await this.withUia("POST", "/_matrix/client/v3/register", undefined, body, (stage, session) => {
      if (stage === "m.login.registration_token") return { type: stage, token: registrationToken, session };
      if (stage === "m.login.dummy") return { type: stage, session };
      return undefined;
    });
    return String(answer.user_id);
  }

  async login(localpart: string, password: string, deviceId: string, deviceName: string): Promise<MatrixLogin> {
    const answer = await this.call("POST", "/_matrix/client/v3/login", undefined, {
      type: "m.login.password",
      identifier: { type: "m.id.user", user: localpart },
      password,
      device_id: deviceId,
      initial_device_display_name: deviceName,
    });
    return {
      userId: String(answer.user_id),
      accessToken: String(answer.access_token),
      deviceId: String(answer.device_id),
    };
  }

  async logout(token: string): Promise<void> {
    await this.call("POST", "/_matrix/client/v3/logout", token, {});
  }

  /** Makes an encrypted direct room and invites the other person. */
  async createDirectRoom(token: string, invite: string): Promise<string> {
    const answer = await this.call("POST", "/_matrix/client/v3/createRoom", token, {
      preset: "trusted_private_chat",
      is_direct: true,
      invite: [invite],
      initial_state: [{ type: "m.room.encryption", state_key: "", content: { algorithm: "m.megolm.v1.aes-sha2" } }],
    });
    return String(answer.room_id);
  }

  async join(token: string, roomId: string): Promise<void> {
    await this.call("POST", `/_matrix/client/v3/join/${encodeURIComponent(roomId)}`, token, {});
  }

  /** Adds a user to, or removes them from, the ignore list in the account data. */
  async setIgnored(token: string, userId: string, target: string, ignored: boolean): Promise<void> {
    const path = `/_matrix/client/v3/user/${encodeURIComponent(userId)}/account_data/m.ignored_user_list`;
    let list: Record<string, unknown> = {};
    try {
      const current = await this.call("GET", path, token);
      if (typeof current.ignored_users === "object" && current.ignored_users !== null) {
        list = { ...(current.ignored_users as Record<string, unknown>) };
      }
    } catch (err) {
      if (!(err instanceof MatrixError && err.errcode === "M_NOT_FOUND")) throw err;
    }
    if (ignored) list[target] = {};
    else delete list[target];
    await this.call("PUT", path, token, { ignored_users: list });
  }

  /** Deactivates the account, confirming with its password. */
  async deactivate(token: string, localpart: string, password: string): Promise<void> {
    await this.withUia("POST", "/_matrix/client/v3/account/deactivate", token, { erase: false }, (stage, session) =>
      stage === "m.login.password"
        ? { type: stage, identifier: { type: "m.id.user", user: localpart }, password, session }
        : undefined,
    );
  }

  /** Registers an HTTP pusher that sends this device's notifications to `url`. */
  async setPusher(token: string, pushkey: string, url: string, deviceName: string): Promise<void> {
    await this.call("POST", "/_matrix/client/v3/pushers/set", token, {
      kind: "http",
      app_id: "app.ambrel.live",
      pushkey,
      app_display_name: "Ambrel",
      device_display_name: deviceName,
      lang: "en",
      data: { url },
      append: false,
    });
  }

  /** Runs a call, answering the user-interactive auth stages of the first flow that `answer` knows. */
  private async withUia(
    method: string,
    path: string,
    token: string | undefined,
    body: Record<string, unknown>,
    answer: (stage: string, session: string | undefined) => Record<string, unknown> | undefined,
  ): Promise<Record<string, unknown>> {
    let auth: Record<string, unknown> | undefined;
    for (let round = 0; round < 5; round++) {
      try {
        return await this.call(method, path, token, auth ? { ...body, auth } : body);
      } catch (err) {
        if (!(err instanceof MatrixError) || err.status !== 401 || !("flows" in err.body)) throw err;
        const uia = err.body as Uia;
        const done = new Set(uia.completed ?? []);
        const flow = (uia.flows ?? []).find((f) => (f.stages ?? []).every((s) => answer(s, uia.session) !== undefined));
        const next = flow?.stages?.find((s) => !done.has(s));
        if (!next) throw err;
        auth = answer(next, uia.session);
      }
    }
    throw new MatrixError(401, "M_FORBIDDEN", "user-interactive auth did not finish");
  }

  private async call(
    method: string,
    path: string,
    token?: string,
    body?: Record<string, unknown>,
  ): Promise<Record<string, unknown>> {
    const headers: Record<string, string> = {};
    if (token) headers.Authorization = `Bearer ${token}`;
    if (body) headers["Content-Type"] = "application/json";
    const res = await fetch(this.baseUrl + path, {
      method,
      headers,
      body: body ? JSON.stringify(body) : undefined,
      signal: AbortSignal.timeout(TIMEOUT_MS),
    });
    let parsed: unknown = {};
    try {
      parsed = await res.json();
    } catch {
      parsed = {};
    }
    const json = typeof parsed === "object" && parsed !== null ? (parsed as Record<string, unknown>) : {};
    if (!res.ok) {
      const errcode = typeof json.errcode === "string" ? json.errcode : `HTTP_${res.status}`;
      throw new MatrixError(res.status, errcode, `${method} ${path.split("?")[0]}: ${errcode}`, json);
    }
    return json;
  }
}
