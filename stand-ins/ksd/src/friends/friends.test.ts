import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { Api } from "../../../../web/src/api";
import type { ApiError } from "../../../../web/src/api";
import { befriend, connect, devPerson, slackConnect, startStandIn } from "../test/harness";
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
const codeOf = (inviteUrl: string) => inviteUrl.split("/i/")[1]!;

describe("invites", () => {
  it("two people become friends by invite, with one encrypted direct room both have joined", async () => {
    const ada = await devPerson(s.ksd, "ada", { displayName: "Ada Lovelace" });
    const bob = await devPerson(s.ksd, "bob", { displayName: "Bob Kahn" });
    const adaLive = await connect(s.ksd, ada);
    const bobOther = await connect(s.ksd, bob);
    const code = codeOf(ada.signIn.user.inviteUrl);
    expect(ada.signIn.user.inviteUrl).toBe(`${s.ksd.url}/i/${code}`);
    expect(code).toMatch(/^[a-z2-7]{10}$/);

    expect(await bob.api.invitePreview(code)).toEqual({ displayName: "Ada Lovelace" });
    const accepted = await bob.api.acceptInvite(code);
    expect(accepted.nudgedBy).toEqual([]);
    expect(accepted.friend).toMatchObject({ id: ada.id, displayName: "Ada Lovelace", matrixUserId: ada.signIn.matrix.userId });

    const room = s.hs.rooms.get(accepted.friend.roomId!)!;
    expect(room).toMatchObject({ encrypted: true, isDirect: true });
    expect([...room.joined].sort()).toEqual([ada.signIn.matrix.userId, bob.signIn.matrix.userId].sort());

    const added = await adaLive.next("friend+", 0);
    expect(added.friend).toMatchObject({ id: bob.id, roomId: room.id });
    expect(added.joined).toBeUndefined();
    // Bob's other sockets are the same device here, which had the answer already.
    expect(bobOther.frames.filter((f) => f.t === "friend+")).toEqual([]);

    // Accepting again changes nothing and makes no second room.
    await bob.api.acceptInvite(code);
    expect(s.hs.rooms.size).toBe(1);
    adaLive.stop();
    bobOther.stop();
  });

  it("refuses one's own invite and codes nobody has", async () => {
    const ada = await devPerson(s.ksd, "ada");
    const own = await failure(ada.api.acceptInvite(codeOf(ada.signIn.user.inviteUrl)));
    expect([own.code, own.message]).toEqual(["own_invite", "That's your own invite link."]);
    expect((await failure(ada.api.acceptInvite("zzzzzzzzzz"))).code).toBe("no_invite");
    expect((await failure(new Api(s.ksd.url).invitePreview("zzzzzzzzzz"))).status).toBe(404);
    expect((await failure(new Api(s.ksd.url).invitePreview("NOT A CODE"))).code).toBe("no_invite");
  });

  it("an invite that goes along with sign-in comes back as the friend", async () => {
    const ada = await devPerson(s.ksd, "ada", { displayName: "Ada Lovelace" });
    const bob = await devPerson(s.ksd, "bob", { invite: codeOf(ada.signIn.user.inviteUrl) });
    expect(bob.signIn.newUser).toBe(true);
    expect(bob.signIn.friend).toMatchObject({ id: ada.id, displayName: "Ada Lovelace" });
    expect(bob.signIn.friend?.roomId).toBeTruthy();
  });

  it("remembers the link a network opened within the hour for a first launch", async () => {
    const ada = await devPerson(s.ksd, "ada", { displayName: "Ada Lovelace" });
    const signedOut = new Api(s.ksd.url);
    expect(await signedOut.pendingInvite()).toEqual({});
    const link = await fetch(ada.signIn.user.inviteUrl, { redirect: "manual" });
    expect(link.status).toBe(303);
    expect(link.headers.get("location")).toBe(`http://localhost:5173/i/${codeOf(ada.signIn.user.inviteUrl)}`);
    expect(await signedOut.pendingInvite()).toEqual({ code: codeOf(ada.signIn.user.inviteUrl), displayName: "Ada Lovelace" });
  });
});

describe("friends, requests and blocks", () => {
  it("unfriending tells both sides; the room stays for when they are friends again", async () => {
    const ada = await devPerson(s.ksd, "ada");
    const bob = await devPerson(s.ksd, "bob");
    await befriend(ada, bob);
    const adaLive = await connect(s.ksd, ada);
    const bobLive = await connect(s.ksd, bob);
    await ada.api.unfriend(bob.id);
    expect(await bobLive.next("friend-", 0)).toEqual({ t: "friend-", id: ada.id });
    expect(await adaLive.next("friend-", 0)).toEqual({ t: "friend-", id: bob.id });
    expect((await ada.api.unfriend(bob.id)).ok).toBe(true);
    await befriend(ada, bob);
    expect(s.hs.rooms.size).toBe(1);
    adaLive.stop();
    bobLive.stop();
  });

  it("blocking ends the friendship, ignores them on Matrix and refuses their invite until unblocked", async () => {
    const ada = await devPerson(s.ksd, "ada");
    const bob = await devPerson(s.ksd, "bob", { displayName: "Bob Kahn" });
    await befriend(ada, bob);
    const bobLive = await connect(s.ksd, bob);
    expect(await ada.api.block(bob.id)).toEqual({ ok: true, matrixIgnored: true });
    expect(await bobLive.next("friend-", 0)).toEqual({ t: "friend-", id: ada.id });
    expect(s.hs.users.get(ada.signIn.matrix.userId)!.ignored).toEqual({ [bob.signIn.matrix.userId]: {} });

    const blocks = await ada.api.blocks();
    expect(blocks).toEqual([{ userId: bob.id, displayName: "Bob Kahn", blockedAt: expect.stringMatching(/^\d{4}-\d\d-\d\dT/) }]);

    expect((await failure(ada.api.acceptInvite(codeOf(bob.signIn.user.inviteUrl)))).code).toBe("blocked");
    // The blocked side learns nothing: the link just isn't there for them.
    expect((await failure(bob.api.acceptInvite(codeOf(ada.signIn.user.inviteUrl)))).code).toBe("no_invite");

    await ada.api.unblock(bob.id);
    expect(await ada.api.blocks()).toEqual([]);
    expect(s.hs.users.get(ada.signIn.matrix.userId)!.ignored).toEqual({});
    await ada.api.acceptInvite(codeOf(bob.signIn.user.inviteUrl));
    bobLive.stop();
  });

  it("refuses to block oneself or nobody", async () => {
    const ada = await devPerson(s.ksd, "ada");
    expect((await failure(ada.api.block(ada.id))).code).toBe("own_account");
    expect((await failure(ada.api.block("u-nobody"))).status).toBe(404);
  });

  it("takes reports about people, with the category defaulting to other", async () => {
    const ada = await devPerson(s.ksd, "ada");
    const bob = await devPerson(s.ksd, "bob");
    const answer = await ada.api.report({ userId: bob.id, reason: "Reported from the chat" });
    expect(answer).toEqual({ ok: true, id: expect.any(String) });
    const exported = JSON.parse(new TextDecoder().decode(await ada.api.exportData())) as { reports: Array<{ category: string }> };
    expect(exported.reports).toEqual([
      expect.objectContaining({ userId: bob.id, category: "other", reason: "Reported from the chat" }),
    ]);
    for (const bad of [
      { userId: bob.id, reason: "x".repeat(1001) },
      { userId: bob.id, reason: "x", category: "rude" },
      { userId: "nobody", reason: "x" },
    ]) {
      expect((await failure(ada.api.report(bad as never))).status).toBeGreaterThanOrEqual(400);
    }
  });

  it("friend requests: listed newest first, accepted into a friendship, or declined", async () => {
    const ada = await devPerson(s.ksd, "ada");
    const bob = await devPerson(s.ksd, "bob", { displayName: "Bob Kahn" });
    const cy = await devPerson(s.ksd, "cy", { displayName: "Cy Young" });
    const adaLive = await connect(s.ksd, ada);
    // Requests come from Slack's people list; connect a workspace for both askers.
    for (const p of [bob, cy]) await slackConnect(p.api);
    await bob.api.slackAdd([ada.id]);
    await cy.api.slackAdd([ada.id]);
    expect((await adaLive.next("req+", 0)).from).toEqual({ id: bob.id, displayName: "Bob Kahn" });
    expect(await ada.api.requests()).toEqual([
      { id: cy.id, displayName: "Cy Young" },
      { id: bob.id, displayName: "Bob Kahn" },
    ]);
    const cyLive = await connect(s.ksd, cy);
    const friend = await ada.api.acceptRequest(cy.id);
    expect(friend).toMatchObject({ id: cy.id, roomId: expect.any(String) });
    expect((await cyLive.next("friend+", 0)).friend.id).toBe(ada.id);
    await ada.api.declineRequest(bob.id);
    expect(await ada.api.requests()).toEqual([]);
    expect((await failure(ada.api.acceptRequest(bob.id))).code).toBe("no_request");
    adaLive.stop();
    cyLive.stop();
  });
});
