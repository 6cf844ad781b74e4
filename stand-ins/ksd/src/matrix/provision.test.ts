import { afterEach, describe, expect, it } from "vitest";
import type { ServerMsg } from "@ambrel/protocol";
import type { ApiError } from "../../../../web/src/api";
import { befriend, connect, devPerson, startStandIn } from "../test/harness";
import type { StandIn } from "../test/harness";

let s: StandIn | undefined;
afterEach(async () => {
  await s?.close();
  s = undefined;
});

const failure = (p: Promise<unknown>) =>
  p.then(
    () => Promise.reject(new Error("expected a failure")),
    (e: unknown) => e as ApiError,
  );

describe("Matrix provisioning", () => {
  it("registers with the shared token and logs each device in under its own id", async () => {
    s = await startStandIn();
    const a = await devPerson(s.ksd, "ada");
    const b = await devPerson(s.ksd, "ada");
    expect(s.hs.calls.filter((c) => c === "POST /_matrix/client/v3/register")).toHaveLength(2); // the UIA round and the real one
    expect(s.hs.devicesOf(a.signIn.matrix.userId).sort()).toEqual([a.deviceId, b.deviceId].sort());
    expect(a.signIn.matrix.userId).toBe(a.signIn.user.matrixUserId);
  });

  it("fails a sign-in cleanly when the homeserver refuses the registration token", async () => {
    s = await startStandIn({ registrationToken: "wrong-token" });
    const err = await failure(devPerson(s.ksd, "ada"));
    expect([err.status, err.code]).toEqual([502, "matrix_unavailable"]);
    expect(s.hs.users.size).toBe(0);
  });

  it("makes a friendship's room later when the homeserver was down", async () => {
    s = await startStandIn();
    const a = await devPerson(s.ksd, "ada");
    const b = await devPerson(s.ksd, "bob");
    s.hs.down = true;
    await befriend(a, b);
    s.hs.down = false;
    const live = await connect(s.ksd, a);
    const hello = live.frames[0] as Extract<ServerMsg, { t: "hello" }>;
    const room = s.hs.rooms.get(hello.friends[0]!.roomId!)!;
    expect([...room.joined].sort()).toEqual([a.signIn.matrix.userId, b.signIn.matrix.userId].sort());
    live.stop();
  });

  it("acts for someone with no device signed in through a short-lived device of its own", async () => {
    s = await startStandIn();
    const a = await devPerson(s.ksd, "ada");
    const b = await devPerson(s.ksd, "bob");
    await b.api.logout();
    expect(s.hs.devicesOf(b.signIn.matrix.userId)).toEqual([]);
    // Bob is signed out everywhere when Ada accepts his invite.
    await a.api.acceptInvite(b.signIn.user.inviteUrl.split("/i/")[1]!);
    const room = [...s.hs.rooms.values()][0]!;
    expect(room.joined.has(b.signIn.matrix.userId)).toBe(true);
    expect(s.hs.devicesOf(b.signIn.matrix.userId)).toEqual([]);
  });
});

describe("pokes through the push gateway", () => {
  it("a homeserver notification for a device becomes a poke on that device's sockets only", async () => {
    s = await startStandIn();
    const phone = await devPerson(s.ksd, "ada");
    const laptop = await devPerson(s.ksd, "ada");
    const pusher = s.hs.pushers.find((p) => p.userId === phone.signIn.matrix.userId)!;
    expect(pusher.url).toBe(`${s.ksd.url}/_matrix/push/v1/notify`);
    const phoneLive = await connect(s.ksd, phone);
    const laptopLive = await connect(s.ksd, laptop);

    const notify = (pushkey: string) =>
      fetch(`${s!.ksd.url}/_matrix/push/v1/notify`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({
          notification: {
            event_id: "$e",
            room_id: "!room:fake.test",
            type: "m.room.encrypted",
            counts: { unread: 1 },
            devices: [{ app_id: "app.ambrel.live", pushkey }],
          },
        }),
      }).then((r) => r.json());

    expect(await notify(pusher.pushkey)).toEqual({ rejected: [] });
    expect(await phoneLive.next("poke", 0)).toEqual({ t: "poke", roomIds: ["!room:fake.test"] });
    expect(await notify("made-up.pushkey")).toEqual({ rejected: ["made-up.pushkey"] });
    expect(laptopLive.frames.some((f) => f.t === "poke")).toBe(false);

    await phone.api.logout();
    expect(await notify(pusher.pushkey)).toEqual({ rejected: [pusher.pushkey] });
    phoneLive.stop();
    laptopLive.stop();
  });
});
