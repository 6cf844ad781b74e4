// User-interactive authentication: the 401 challenge with flows and a session, and its completion.
import { randomBytes } from "node:crypto";
import { MatrixError } from "../http/errors";
import { isObject, type Json } from "../http/validate";

/** A 401 whose body is the interactive-authentication state rather than a plain error. */
export class AuthChallenge extends MatrixError {
  constructor(
    private readonly state: Json,
    private readonly failure?: { errcode: string; error: string },
  ) {
    super(401, failure?.errcode ?? "M_FORBIDDEN", failure?.error ?? "Authentication required", state);
  }

  override body(): Json {
    return this.failure ? { ...this.failure, ...this.state } : { ...this.state };
  }
}

/** An open session lasts this long... */
export const UIA_SESSION_TTL_MS = 10 * 60_000;
/** ...and this many are kept at most, the oldest let go first. */
export const MAX_UIA_SESSIONS = 10_000;

export class InteractiveAuth {
  /** Open sessions, oldest first, and the user each belongs to (undefined while registering). */
  private readonly sessions = new Map<string, { userId?: string; openedAt: number }>();

  constructor(private readonly now: () => number = Date.now) {}

  /**
   * Completes the one-stage flow `stage` with `auth`, or throws the challenge for it. `verify` checks the
   * stage's credentials; a failure keeps the session open for another try.
   */
  async complete(
    auth: unknown,
    stage: string,
    userId: string | undefined,
    verify: (auth: Json) => Promise<boolean>,
  ): Promise<void> {
    this.prune();
    const known = isObject(auth) && typeof auth.session === "string" ? this.sessions.get(auth.session) : undefined;
    const sessionId = known && known.userId === userId ? ((auth as Json).session as string) : this.open(userId);
    const state = { flows: [{ stages: [stage] }], params: {}, session: sessionId, completed: [] as string[] };
    if (!isObject(auth) || auth.type === undefined) throw new AuthChallenge(state);
    if (auth.type !== stage) {
      const error = `Unknown authentication type ${String(auth.type)}`;
      throw new AuthChallenge(state, { errcode: "M_UNRECOGNIZED", error });
    }
    if (!(await verify(auth))) {
      throw new AuthChallenge(state, { errcode: "M_FORBIDDEN", error: "Invalid credentials" });
    }
    this.sessions.delete(sessionId);
  }

  private open(userId: string | undefined): string {
    const id = randomBytes(18).toString("base64url");
    this.sessions.set(id, { userId, openedAt: this.now() });
    return id;
  }

  private prune(): void {
    const cutoff = this.now() - UIA_SESSION_TTL_MS;
    for (const [id, session] of this.sessions) {
      if (session.openedAt > cutoff && this.sessions.size < MAX_UIA_SESSIONS) break;
      this.sessions.delete(id);
    }
  }
}
