import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "../test/fakeBridge";
import { held, ok, refuse } from "../test/fakeServer";
import { friendLive, harness, settle, signedIn, useClock } from "../test/storeHarness";
import { inviteOffer, inviteOfferName } from "./helpers";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

const accepted = (nudgedBy: Array<{ id: string; displayName: string; status: "friends" | "incoming" }> = []) =>
  ok({ friend: friendLive("ann", { displayName: "Ann Lee" }), nudgedBy });

describe("an invite link while signed in", () => {
  it("for your own link only toasts; the list does not open", async () => {
    const h = await signedIn({ desktopPointer: false });
    h.store.openLink("kestrune://invite/mine12");
    expect([h.state.toast, h.state.mode, h.state.invite]).toEqual(["That's your own invite link", "rest", null]);
  });

  it("opens the list with Accept or Not now, and befriends nobody on its own", async () => {
    const h = await signedIn({ desktopPointer: false });
    h.server.on("GET /v1/invites/abc123", ok({ displayName: "Ann Lee" }));
    h.store.openLink("kestrune://invite/abc123");
    expect(h.state.mode).toBe("list");
    await settle();
    expect(inviteOffer(h.state)).toEqual({ code: "abc123", inviter: "Ann Lee" });
    expect(h.server.calls("POST /v1/invites/abc123/accept")).toHaveLength(0);
    h.store.declineInvite();
    expect(h.state.invite).toBeNull();
  });

  it("that the server does not know is dropped with a toast", async () => {
    const h = await signedIn();
    h.server.on("GET /v1/invites/abc123", refuse(404, "no_invite"));
    h.store.openLink("kestrune://invite/abc123");
    await settle();
    expect([h.state.invite, h.state.toast]).toEqual([null, "That invite link doesn't exist any more"]);
  });

  it("accepting befriends the inviter", async () => {
    const h = await signedIn();
    h.server.on("GET /v1/invites/abc123", ok({ displayName: "Ann Lee" }));
    h.server.on("POST /v1/invites/abc123/accept", accepted());
    h.store.openLink("kestrune://invite/abc123");
    await settle();
    h.store.acceptInviteOffer();
    await settle();
    expect(h.state.invite).toBeNull();
    expect(h.state.friends.ann.displayName).toBe("Ann Lee");
    expect(h.state.toast).toBe("You and Ann are now friends");
  });

  it("accepting a nudge link names everyone who became a friend", async () => {
    const h = await signedIn();
    h.server.on(
      "POST /v1/invites/abc123/accept",
      accepted([
        { id: "ann", displayName: "Ann Lee", status: "friends" },
        { id: "bo", displayName: "Bo Ray", status: "friends" },
        { id: "cy", displayName: "Cy Oak", status: "incoming" },
      ]),
    );
    await h.store.acceptInvite("abc123");
    expect(h.state.toast).toBe("You're friends with Ann and Bo now");
  });

  it.each([
    [refuse(400, "own_invite"), "That's your own invite link"],
    [refuse(400, "blocked"), "Unblock them first."],
  ])("a refused accept drops the invite with a toast", async (answer, toast) => {
    const h = await signedIn();
    h.server.on("POST /v1/invites/abc123/accept", answer);
    await h.store.acceptInvite("abc123");
    expect([h.state.invite, h.state.toast]).toEqual([null, toast]);
  });

  it("an accept answered after sign-out changes nothing", async () => {
    const h = await signedIn();
    const answer = held();
    h.server.on("POST /v1/invites/abc123/accept", answer.handler);
    const accepting = h.store.acceptInvite("abc123");
    h.store.signOut();
    answer.answer(accepted());
    await accepting;
    expect([h.state.friends, h.state.toast]).toEqual([{}, null]);
  });
});

describe("an invite link while signed out", () => {
  it("goes along with the sign-in; a failed preview keeps the code with the error", async () => {
    const h = harness();
    h.server.on("GET /v1/invites/abc123", refuse(0, "offline", "Can't reach Ambrel. Check your connection."));
    h.store.launch();
    h.store.openLink("kestrune://invite/abc123");
    await settle();
    expect(h.state.invite).toEqual({ code: "abc123", inviter: null, error: "Can't reach Ambrel. Check your connection." });
  });

  it("replaces a first-launch guess on screen", async () => {
    const h = harness({ desktop: new FakeBridge() });
    h.server.on("GET /v1/invites/pending", ok({ code: "old111", displayName: "Old Pal" }));
    h.server.on("GET /v1/invites/abc123", ok({ displayName: "Ann Lee", nudgers: ["Ann Lee", "Bo Ray"] }));
    h.store.launch();
    await settle();
    expect(h.state.signIn.step).toBe("guess");
    h.store.openLink("kestrune://invite/abc123");
    await settle();
    expect(h.state.signIn).toEqual({ step: "email" });
    expect(h.state.invite).toEqual({ code: "abc123", inviter: "Ann Lee", nudgers: ["Ann Lee", "Bo Ray"] });
    expect(inviteOfferName(h.state.invite!)).toBe("Ann and Bo");
  });

  it("applies a preview only while the same code is in play", async () => {
    const h = harness();
    const first = held();
    h.server.on("GET /v1/invites/first1", first.handler);
    h.server.on("GET /v1/invites/second", ok({ displayName: "Bo Ray" }));
    h.store.launch();
    h.store.openLink("kestrune://invite/first1");
    h.store.openLink("kestrune://invite/second");
    await settle();
    first.answer(ok({ displayName: "Ann Lee" }));
    await settle();
    expect(h.state.invite).toEqual({ code: "second", inviter: "Bo Ray" });
  });

  it("accepting only loads it", async () => {
    const h = harness();
    h.store.launch();
    await h.store.acceptInvite("abc123");
    expect(h.state.invite?.code).toBe("abc123");
    expect(h.server.calls("POST /v1/invites/abc123/accept")).toHaveLength(0);
  });
});

describe("pasted links and your own link", () => {
  it("accepts a pasted link or bare code and refuses anything else", async () => {
    const h = await signedIn();
    h.server.on("POST /v1/invites/abc123/accept", accepted());
    await h.store.acceptPasted("hello there!");
    expect(h.state.toast).toBe("That doesn't look like an invite link");
    await h.store.acceptPasted(" https://ambrel.test/i/abc123/ ");
    expect(h.state.friends.ann).toBeDefined();
  });

  it("copies your invite link, or shows it when the clipboard refuses", async () => {
    const h = await signedIn();
    await h.store.copyInvite();
    expect([h.copied, h.state.toast]).toEqual([["https://ambrel.test/i/mine12"], "Invite link copied"]);
    const refused = await signedIn({ copyFails: true });
    await refused.store.copyInvite();
    expect(refused.state.toast).toBe("https://ambrel.test/i/mine12");
  });
});

describe("leaving onboarding", () => {
  it("opens the chat with a friend, or the list", async () => {
    const h = await signedIn({ friends: [friendLive("ann")] });
    h.store.findFriends();
    expect([h.state.signIn, h.state.mode]).toEqual([{ step: "friends" }, "onboarding"]);
    h.store.finishOnboarding("ann");
    expect([h.state.signIn, h.state.mode, h.state.chatFriendId]).toEqual([{ step: "email" }, "chat", "ann"]);
    h.store.findFriends();
    h.store.finishOnboarding("zed");
    expect(h.state.mode).toBe("list");
  });
});
