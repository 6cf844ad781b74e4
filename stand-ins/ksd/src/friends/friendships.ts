// Making and ending friendships: the graph, the pair's Matrix room, and the frames both sides hear.

import type { FriendLive } from "@ambrel/protocol";
import type { Account, Accounts } from "../model/accounts";
import type { Hub } from "../live/hub";
import type { MatrixProvisioner } from "../matrix/provision";
import type { People } from "../people";
import type { Graph } from "./graph";

export interface BefriendOptions {
  /** The device whose request made the friendship: it has the answer and needs no frame. */
  actingDevice?: string;
  /** `newcomer` just came in through a nudge of `other`'s. */
  joinedByNudge?: boolean;
}

export class Friendships {
  private readonly roomsInFlight = new Map<string, Promise<string | null>>();

  constructor(
    private readonly accounts: Accounts,
    private readonly graph: Graph,
    private readonly hub: Hub,
    private readonly people: People,
    private readonly matrix: MatrixProvisioner,
    private readonly now: () => number,
  ) {}

  /**
   * Makes `actor` and `other` friends with their direct room, tells both, and returns `other` as the
   * actor sees them. Friends already: only the record.
   */
  async befriend(actor: Account, other: Account, options: BefriendOptions = {}): Promise<FriendLive> {
    if (!this.graph.areFriends(actor.id, other.id)) {
      this.graph.befriend(actor.id, other.id, this.now());
      await this.ensureRoom(actor, other);
      if (this.graph.areFriends(actor.id, other.id)) {
        const exceptDevice = options.actingDevice;
        this.hub.toUser(actor.id, { t: "friend+", friend: this.people.friendLive(actor, other) }, { exceptDevice });
        const joined = options.joinedByNudge ? { joined: true as const } : {};
        this.hub.toUser(other.id, { t: "friend+", friend: this.people.friendLive(other, actor), ...joined });
      }
    }
    return this.people.friendLive(actor, other);
  }

  /** Ends a friendship (nobody is blocked); both sides hear "friend-". */
  unfriend(a: Account, b: Account): boolean {
    if (!this.graph.unfriend(a.id, b.id)) return false;
    this.hub.toUser(a.id, { t: "friend-", id: b.id });
    this.hub.toUser(b.id, { t: "friend-", id: a.id });
    return true;
  }

  /** Sends a friend request; the other side hears "req+". False when one was there already. */
  request(from: Account, to: Account): boolean {
    if (!this.graph.request(from.id, to.id, this.now())) return false;
    this.hub.toUser(to.id, { t: "req+", from: { id: from.id, displayName: from.displayName } });
    return true;
  }

  /** Makes the rooms a person's friendships still lack (the homeserver was away when they began). */
  async ensureRooms(account: Account): Promise<void> {
    for (const id of this.graph.friendsOf(account.id)) {
      const friend = this.accounts.get(id);
      if (friend && this.graph.roomOf(account.id, id) === null) await this.ensureRoom(account, friend);
    }
  }

  /** The pair's room, made once even when asked twice at the same time; null while it can't be made. */
  private ensureRoom(a: Account, b: Account): Promise<string | null> {
    const existing = this.graph.roomOf(a.id, b.id);
    if (existing) return Promise.resolve(existing);
    const key = [a.id, b.id].sort().join(" ");
    let pending = this.roomsInFlight.get(key);
    if (!pending) {
      pending = this.matrix
        .createRoom(a, b)
        .then((roomId) => {
          this.graph.setRoom(a.id, b.id, roomId);
          return roomId;
        })
        .catch((err: unknown) => {
          process.stderr.write(`ksd: couldn't make a direct room: ${err instanceof Error ? err.message : err}\n`);
          return null;
        })
        .finally(() => this.roomsInFlight.delete(key));
      this.roomsInFlight.set(key, pending);
    }
    return pending;
  }
}
