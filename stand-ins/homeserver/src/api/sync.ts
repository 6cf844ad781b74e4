// GET /sync: answers at once with news, or holds the request until there is some or the timeout passes.
import { invalidParam, unknownToken } from "../http/errors";
import type { Router } from "../http/router";
import { queryInteger } from "../http/validate";
import { resolveFilter } from "../state/filters";
import type { Services } from "../state/services";
import { buildSync } from "../state/sync";
import { parseSyncToken } from "../state/tokens";

/** A long-poll is held at most this long, whatever the client asks. */
export const MAX_SYNC_WAIT_MS = 60_000;

export function addSyncRoutes(router: Router, s: Services): void {
  router.add("GET", "/_matrix/client/v3/sync", async (req) => {
    const filter = resolveFilter(s.accounts.user(req.session), req.query.get("filter"));
    const sinceParam = req.query.get("since");
    const since = sinceParam ? parseSyncToken(sinceParam) : undefined;
    if (since && (since.pos > s.stream.pos || since.toDevice > s.stream.toDevicePos)) {
      throw invalidParam("The sync token is not from this server");
    }
    const timeout = Math.min(queryInteger(req.query, "timeout", 0), MAX_SYNC_WAIT_MS);
    const fullState = req.query.get("full_state") === "true";
    // A sync with a token acknowledges the to-device messages delivered up to it.
    if (since) s.toDevice.acknowledge(s.accounts.device(req.session), since.toDevice);
    const deadline = Date.now() + timeout;
    for (;;) {
      // A device signed out (or a token revoked) while its sync waits gets the answer any request would.
      if (!s.accounts.isValid(req.session)) throw unknownToken();
      const { response, hasNews } = buildSync(s, req.session, since, filter, fullState);
      const remaining = deadline - Date.now();
      if (hasNews || !since || fullState || remaining <= 0 || req.signal.aborted || s.stream.closed) {
        return { json: response };
      }
      await s.stream.wait(remaining, req.signal);
    }
  });
}
