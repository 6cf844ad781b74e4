// End-to-end encryption keys: upload, query, claim, changes, cross-signing, signatures and send-to-device.
import { missingParam } from "../http/errors";
import { passwordMatches } from "./auth";
import type { Router } from "../http/router";
import { object } from "../http/validate";
import type { Services } from "../state/services";
import { deviceListChanges } from "../state/sync";
import { parseSyncToken } from "../state/tokens";

const V3 = "/_matrix/client/v3";

export function addKeyRoutes(router: Router, s: Services): void {
  const bulk = { body: "bulk" } as const;
  router.add("POST", `${V3}/keys/upload`, (req) => ({ json: s.keys.upload(req.session, object(req.body)) }), bulk);
  router.add("POST", `${V3}/keys/query`, (req) => ({ json: s.keys.query(req.session, object(req.body)) }), bulk);
  router.add("POST", `${V3}/keys/claim`, (req) => ({ json: s.keys.claim(object(req.body)) }), bulk);

  router.add("GET", `${V3}/keys/changes`, (req) => {
    const from = req.query.get("from");
    const to = req.query.get("to");
    if (!from) throw missingParam("from");
    if (!to) throw missingParam("to");
    return { json: deviceListChanges(s, req.session.userId, parseSyncToken(from).pos, parseSyncToken(to).pos) };
  });

  router.add("POST", `${V3}/keys/device_signing/upload`, async (req) => {
    const body = object(req.body);
    const { keys, replacesKeys } = s.crossSigning.check(req.session, body);
    if (replacesKeys) {
      // Replacing cross-signing keys needs the password again; the first upload does not.
      const user = s.accounts.user(req.session);
      await s.uia.complete(body.auth, "m.login.password", user.userId, (auth) => passwordMatches(s, user, auth));
    }
    s.crossSigning.store(req.session, keys);
    return { json: {} };
  });

  router.add(
    "POST",
    `${V3}/keys/signatures/upload`,
    (req) => ({ json: s.crossSigning.uploadSignatures(req.session, object(req.body)) }),
    bulk,
  );

  router.add(
    "PUT",
    `${V3}/sendToDevice/{eventType}/{txnId}`,
    (req) => {
      s.toDevice.send(req.session, req.params.eventType!, req.params.txnId!, object(req.body));
      return { json: {} };
    },
    bulk,
  );
}
