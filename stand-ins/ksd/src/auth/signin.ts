// What every sign-in ends with: the account (made on first sign-in, with its Matrix account), the
// device, a session, fresh Matrix credentials, and an invite accepted along the way.

import type { AttemptLimit, AttemptRule, Nudger, SessionResponse } from "@ambrel/protocol";
import type { Account, Accounts } from "../model/accounts";
import type { Invites } from "../invites/invites";
import type { MatrixProvisioner } from "../matrix/provision";
import type { PushGateway } from "../matrix/push";
import type { People } from "../people";
import { HttpError } from "../http/errors";
import type { Sessions } from "./sessions";

/** Codes mailed and failed sign-in steps allowed to one address in a window. */
export const SIGNIN_ATTEMPTS: AttemptRule = { max: 30, windowMs: 15 * 60_000 };

/**
 * Runs one step of a sign-in unless the address has tried too often; the step counts as an attempt
 * when it fails with an answer, or always when `always` is set (a code mailed).
 */
export async function attempt<T>(limit: AttemptLimit, address: string, step: () => T | Promise<T>, always = false): Promise<T> {
  const wait = limit.retryAfter(address);
  if (wait > 0) {
    throw new HttpError(429, "slow_down", `Too many sign-in attempts. Try again in ${Math.ceil(wait / 60_000)} min.`);
  }
  try {
    const result = await step();
    if (always) limit.count(address);
    return result;
  } catch (err) {
    if (err instanceof HttpError) limit.count(address);
    throw err;
  }
}

export interface Identity {
  /** The account this identity already has, looked up again after any wait. */
  find: () => Account | undefined;
  email: string | null;
  handle: string | null;
  /** The name a new account gets; an identity without one can't make an account. */
  displayName?: string;
}

export interface SignInRequest {
  deviceId: string;
  deviceName: string;
  invite?: string;
}

export class SignIns {
  constructor(
    private readonly accounts: Accounts,
    private readonly sessions: Sessions,
    private readonly matrix: MatrixProvisioner,
    private readonly push: PushGateway,
    private readonly invites: Invites,
    private readonly people: People,
    private readonly now: () => number,
  ) {}

  async finish(identity: Identity, request: SignInRequest): Promise<SessionResponse> {
    let account = identity.find();
    const newUser = account === undefined;
    let nudgedBy: Nudger[] = [];
    if (!account) {
      if (identity.displayName === undefined) throw new HttpError(400, "needs_display_name", "Choose a display name.");
      account = await this.create(identity, identity.displayName);
      nudgedBy = this.invites.requestsForNewcomer(account);
    }
    const device = this.accounts.device(account, request.deviceId, request.deviceName);
    const matrix = await this.matrix.signIn(account, device);
    await this.push.register(account, device);
    const { token } = this.sessions.issue({
      userId: account.id,
      deviceId: device.id,
      kind: "user",
      createdAt: this.now(),
    });
    const response: SessionResponse = { session: token, user: this.people.me(account), matrix, newUser };
    if (request.invite) {
      try {
        const accepted = await this.invites.accept(account, request.invite, device.id);
        response.friend = accepted.friend;
        nudgedBy = [...accepted.nudgedBy, ...nudgedBy.filter((n) => !accepted.nudgedBy.some((a) => a.id === n.id))];
      } catch (err) {
        // The client accepts the invite again after signing in and shows why it fails.
        if (!(err instanceof HttpError)) throw err;
      }
    }
    if (nudgedBy.length > 0) response.nudgedBy = nudgedBy;
    return response;
  }

  private async create(identity: Identity, displayName: string): Promise<Account> {
    const id = this.accounts.newId();
    const matrixUserId = await this.matrix.createAccount(id);
    // Another sign-in of the same identity may have made the account while we waited.
    return (
      identity.find() ??
      this.accounts.create(id, {
        email: identity.email,
        handle: identity.handle,
        displayName,
        matrixUserId,
        createdAt: this.now(),
      })
    );
  }
}
