import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { Api } from "../../../../web/src/api";
import type { ApiError } from "../../../../web/src/api";
import { connect, devPerson, newDeviceId, slackConnect, slackConsent, startStandIn, WAIT } from "../test/harness";
import type { StandIn } from "../test/harness";

let s: StandIn;
beforeEach(async () => {
  s = await startStandIn();
});
afterEach(() => s.close());

const failure = (p: Promise<unknown>) =>
  p.then(
    () => Promise.reject(new Error("expected a failure")),
    (e: unknown) => e as ApiError,
  );

describe("connecting a workspace", () => {
  it("returns to the page with a token only the account that started can use, once", async () => {
    const ada = await devPerson(s.ksd, "ada", { displayName: "Ada Lovelace" });
    const bob = await devPerson(s.ksd, "bob");
    const back = await slackConsent(ada.api);
    expect(back.origin + back.pathname).toBe("http://localhost:5173/slack/connected");
    const token = back.searchParams.get("token")!;
    const team = back.searchParams.get("team")!;

    expect((await failure(bob.api.slackConnectFinish(token))).code).toBe("wrong_account");
    const finished = await ada.api.slackConnectFinish(token);
    expect(finished.team).toMatchObject({ id: team, name: "Ada's workspace", connectedAt: expect.any(String) });
    expect((await failure(ada.api.slackConnectFinish(token))).code).toBe("token_expired");
    expect(await ada.api.slackConnection()).toEqual({ connected: true, teams: [finished.team] });

    expect(await ada.api.slackDisconnect(team)).toEqual({ ok: true, disconnected: 1 });
    expect(await ada.api.slackConnection()).toEqual({ connected: false, teams: [] });
  });

  it("goes back to the app link, or with access_denied when cancelled", async () => {
    const ada = await devPerson(s.ksd, "ada");
    const app = await slackConsent(ada.api, "allow", true);
    expect(app.href).toMatch(/^kestrune:\/\/slack\/connected\?token=[^&]+&team=T[0-9A-F]{8}$/);
    const cancelled = await slackConsent(ada.api, "deny");
    expect(cancelled.href).toBe("http://localhost:5173/slack/connected?error=access_denied");
  });

  it("refuses to return to an origin that isn't on the list", async () => {
    const ada = await devPerson(s.ksd, "ada");
    const err = await failure(ada.api.slackConnectStart("https://evil.example"));
    expect([err.status, err.code]).toEqual([400, "bad_origin"]);
  });

  it("says so when Slack is off on this server", async () => {
    const off = await startStandIn({ slack: false });
    try {
      const ada = await devPerson(off.ksd, "ada");
      expect((await ada.api.providers()).slackConnect).toBe(false);
      const err = await failure(ada.api.slackPeople());
      expect([err.code, err.message]).toEqual(["slack_disabled", "Slack isn't set up on this server."]);
    } finally {
      await off.close();
    }
  });
});

describe("people from Slack", () => {
  it("lists who is on Ambrel with their status, and who can be invited", async () => {
    const ada = await devPerson(s.ksd, "ada");
    expect(await ada.api.slackPeople()).toEqual({ connected: false, teams: [], syncing: false, onKestrune: [], invitable: [] });
    expect((await failure(ada.api.slackInvite(["U1"]))).code).toBe("slack_not_connected");

    const bob = await devPerson(s.ksd, "bob", { displayName: "Bob Kahn" });
    const hidden = await devPerson(s.ksd, "hidden");
    await hidden.api.updateMe({ discoverable: false });
    const team = await slackConnect(ada.api);
    const people = await ada.api.slackPeople();
    expect(people.syncing).toBe(false);
    expect(people.onKestrune).toEqual([{ userId: bob.id, displayName: "Bob Kahn", slackName: "Bob Kahn", team, status: "none" }]);
    expect(people.invitable).toHaveLength(8);
    expect(people.invitable.filter((p) => p.external)).toHaveLength(2);
    expect(people.invitable.every((p) => p.team === team && p.invitedAt === null)).toBe(true);
  });

  it("answers syncing while a new workspace is read, and again after a refresh", async () => {
    // Long enough that the first answer comes well inside it on a busy machine.
    const slow = await startStandIn({ slackSyncMs: 3000 });
    try {
      const ada = await devPerson(slow.ksd, "ada");
      await slackConnect(ada.api);
      const first = await ada.api.slackPeople();
      expect(first.syncing).toBe(true);
      expect(first.invitable.length).toBeLessThanOrEqual(3);
      await expect.poll(async () => (await ada.api.slackPeople()).syncing, WAIT).toBe(false);
      expect((await ada.api.slackPeople(true)).syncing).toBe(true);
    } finally {
      await slow.close();
    }
  });

  it("adding sends a friend request; adding back makes friends", async () => {
    const ada = await devPerson(s.ksd, "ada", { displayName: "Ada Lovelace" });
    const bob = await devPerson(s.ksd, "bob");
    await slackConnect(ada.api);
    await slackConnect(bob.api);
    const bobLive = await connect(s.ksd, bob);
    expect(await ada.api.slackAdd([bob.id, "u-nobody"])).toEqual({
      results: [
        { userId: bob.id, status: "requested" },
        { userId: "u-nobody", status: "none" },
      ],
    });
    expect((await bobLive.next("req+", 0)).from).toEqual({ id: ada.id, displayName: "Ada Lovelace" });
    expect((await bob.api.slackPeople()).onKestrune.find((p) => p.userId === ada.id)?.status).toBe("incoming");
    expect((await ada.api.slackPeople()).onKestrune.find((p) => p.userId === bob.id)?.status).toBe("requested");

    expect((await bob.api.slackAdd([ada.id])).results).toEqual([{ userId: ada.id, status: "friends" }]);
    expect((await ada.api.slackPeople()).onKestrune.find((p) => p.userId === bob.id)?.status).toBe("friends");
    bobLive.stop();
  });

  it("invites once a month each, counting what is left today", async () => {
    const ada = await devPerson(s.ksd, "ada", { displayName: "Ada Lovelace" });
    await slackConnect(ada.api);
    const [p1, p2] = (await ada.api.slackPeople()).invitable;
    const first = await ada.api.slackInvite([p1!.slackId], "Come race with us");
    expect(first).toEqual({ sent: [p1!.slackId], skipped: [], remainingToday: 49 });
    const second = await ada.api.slackInvite([p1!.slackId, p2!.slackId, "UNKNOWN"]);
    expect(second).toEqual({
      sent: [p2!.slackId],
      skipped: [
        { slackId: p1!.slackId, reason: "already_invited" },
        { slackId: "UNKNOWN", reason: "unknown_person" },
      ],
      remainingToday: 48,
    });
    const message = s.ksd.slackMessages.find((m) => m.to === p1!.slackId)!;
    expect(message.text).toContain("Come race with us");
    expect(message.text).toContain(ada.signIn.user.inviteUrl);
    expect((await ada.api.slackPeople()).invitable.find((p) => p.slackId === p1!.slackId)?.invitedAt).toMatch(/^\d{4}-/);
  });
});

describe("nudges", () => {
  it("a nudge link makes the newcomer friends with everyone who nudged them", async () => {
    const ada = await devPerson(s.ksd, "ada", { displayName: "Ada Lovelace" });
    await slackConnect(ada.api);
    const person = (await ada.api.slackPeople()).invitable[0]!;

    expect(await ada.api.nudgeSlack(person.slackId)).toEqual({ sent: true, remainingToday: 49 });
    expect(await ada.api.nudgeSlack(person.slackId)).toEqual({ sent: false, reason: "already_invited", remainingToday: 49 });
    expect((await ada.api.nudgeSlack("UNKNOWN")).reason).toBe("unknown_person");

    const message = s.ksd.slackMessages.find((m) => m.to === person.slackId)!;
    expect(message.text).toMatch(/^⚡ challenged you http:\/\/127\.0\.0\.1:\d+\/i\/[a-z2-7]{10}$/);
    const code = message.text.split("/i/")[1]!;
    expect(await new Api(s.ksd.url).invitePreview(code)).toEqual({ displayName: "Ada Lovelace", nudgers: ["Ada Lovelace"] });

    const adaLive = await connect(s.ksd, ada);
    const newcomer = await devPerson(s.ksd, "grace", { displayName: "Grace Hopper", invite: code });
    expect(newcomer.signIn.friend?.id).toBe(ada.id);
    expect(newcomer.signIn.nudgedBy).toEqual([{ id: ada.id, displayName: "Ada Lovelace", status: "friends" }]);
    const joined = await adaLive.next("friend+", 0);
    expect(joined).toMatchObject({ friend: { id: newcomer.id }, joined: true });
    adaLive.stop();
  });

  it("signing up with an address someone nudged brings their friend request", async () => {
    const ada = await devPerson(s.ksd, "ada", { displayName: "Ada Lovelace" });
    await slackConnect(ada.api);
    const person = (await ada.api.slackPeople()).invitable.find((p) => p.name === "Grace Hopper")!;
    await ada.api.nudgeSlack(person.slackId);

    const email = `grace.hopper@${person.team.toLowerCase()}.example`;
    const api = new Api(s.ksd.url);
    await api.startEmail(email);
    const code = /\b(\d{6})\b/.exec(s.ksd.outbox.at(-1)!.text)![1]!;
    const signIn = await api.verifyEmail({ email, code, deviceId: newDeviceId(), displayName: "Grace Hopper" });
    expect(signIn.nudgedBy).toEqual([{ id: ada.id, displayName: "Ada Lovelace", status: "incoming" }]);
    api.session = signIn.session;
    expect(await api.requests()).toEqual([{ id: ada.id, displayName: "Ada Lovelace" }]);
  });
});
