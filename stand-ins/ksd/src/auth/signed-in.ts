// The account and device behind a request's Bearer session.

import type { Context } from "../context";
import type { Account, Device } from "../model/accounts";
import type { Request } from "../http/router";
import { unauthorized } from "../http/errors";

export interface SignedIn {
  account: Account;
  device: Device;
  sessionId: string;
}

/** A full (not report-only) session whose account and device still exist; 401 otherwise. */
export function signedIn(ctx: Context, req: Request): SignedIn {
  const { id, session } = ctx.sessions.require(req);
  const account = ctx.accounts.get(session.userId);
  const device = account?.devices.get(session.deviceId);
  if (!account || !device) {
    ctx.sessions.revoke(id);
    throw unauthorized();
  }
  return { account, device, sessionId: id };
}
