// The records the server hands out about people: the user's own `Me`, a friend's `FriendLive`, and
// the live channel's hello.

import type { FriendLive, HelloMsg, Me } from "@ambrel/protocol";
import type { Account, Accounts } from "./model/accounts";
import type { Graph } from "./friends/graph";
import type { Presence } from "./live/presence";

export class People {
  constructor(
    private readonly accounts: Accounts,
    private readonly graph: Graph,
    private readonly presence: Presence,
    /** The server's own base URL, for invite links. */
    private readonly publicUrl: () => string,
    private readonly now: () => number,
  ) {}

  inviteUrl(code: string): string {
    return `${this.publicUrl()}/i/${code}`;
  }

  me(a: Account): Me {
    return {
      id: a.id,
      displayName: a.displayName,
      statusMessage: a.statusMessage,
      statusEmoji: a.statusEmoji,
      away: a.away,
      invisible: a.invisible,
      quiet: a.quiet,
      matrixUserId: a.matrixUserId,
      inviteUrl: this.inviteUrl(a.inviteCode),
      discoverable: a.discoverable,
      onLeaderboard: a.onLeaderboard,
    };
  }

  /** `friend` as `viewer` sees them. */
  friendLive(viewer: Account, friend: Account): FriendLive {
    const roomId = this.graph.roomOf(viewer.id, friend.id);
    const record: FriendLive = {
      ...this.presence.publicStatus(friend),
      id: friend.id,
      displayName: friend.displayName,
      matrixUserId: friend.matrixUserId,
      roomId,
      statusMessage: friend.statusMessage,
      statusEmoji: friend.statusEmoji,
      away: friend.away,
      quiet: friend.quiet,
      buckets: this.presence.buckets(friend),
    };
    const dl = this.graph.deliveredTo(friend.id, roomId);
    if (dl !== undefined) record.dl = dl;
    return record;
  }

  friendsOf(viewer: Account): FriendLive[] {
    return this.graph
      .friendsOf(viewer.id)
      .map((id) => this.accounts.get(id))
      .filter((a): a is Account => a !== undefined)
      .map((friend) => this.friendLive(viewer, friend));
  }

  /** The first frame of a socket; a report-only socket hears only who it is. */
  hello(account: Account, deviceId: string, reportOnly: boolean): HelloMsg {
    if (reportOnly) return { t: "hello", you: account.id, dev: deviceId, friends: [], serverTime: this.now() };
    const devices = [...account.devices.values()]
      .map((d) => ({ dev: d.id, b: this.presence.deviceBuckets(d) }))
      .filter((d) => d.b.length > 0);
    return {
      t: "hello",
      you: account.id,
      dev: deviceId,
      me: {
        ...this.presence.selfStatus(account),
        buckets: this.presence.buckets(account),
        devices,
        invisible: account.invisible,
      },
      friends: this.friendsOf(account),
      serverTime: this.now(),
    };
  }
}
