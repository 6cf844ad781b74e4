// Who is friends with whom, who asked whom, who blocked whom, and the direct room of each pair.

import { refill } from "../store/codec";

export interface Friendship {
  a: string;
  b: string;
  since: number;
}

export interface Block {
  userId: string;
  at: number;
}

const pairKey = (x: string, y: string) => (x < y ? `${x} ${y}` : `${y} ${x}`);

export class Graph {
  private readonly friends = new Map<string, Set<string>>();
  private readonly friendships = new Map<string, Friendship>();
  /** Target → (requester → when). */
  private readonly requests = new Map<string, Map<string, number>>();
  /** Blocker → (blocked → when). */
  private readonly blocks = new Map<string, Map<string, number>>();
  /** A pair's direct Matrix room; kept when the friendship ends, so friends again share their history. */
  private readonly rooms = new Map<string, string>();
  /** Reader → (room → how far the reader's clients have the messages, ms). */
  private readonly delivered = new Map<string, Map<string, number>>();

  save(): Record<string, Map<string, unknown>> {
    const { friends, friendships, requests, blocks, rooms, delivered } = this;
    return { friends, friendships, requests, blocks, rooms, delivered };
  }

  load(doc: unknown): void {
    const stored = doc as Record<string, Map<string, unknown> | undefined>;
    for (const [name, map] of Object.entries(this.save())) refill(map, stored[name]);
  }

  areFriends(x: string, y: string): boolean {
    return this.friends.get(x)?.has(y) ?? false;
  }

  friendsOf(id: string): string[] {
    return [...(this.friends.get(id) ?? [])];
  }

  befriend(x: string, y: string, now: number): void {
    if (x === y || this.areFriends(x, y)) return;
    this.friendships.set(pairKey(x, y), { a: x, b: y, since: now });
    setOf(this.friends, x).add(y);
    setOf(this.friends, y).add(x);
    this.requests.get(x)?.delete(y);
    this.requests.get(y)?.delete(x);
  }

  unfriend(x: string, y: string): boolean {
    if (!this.areFriends(x, y)) return false;
    this.friendships.delete(pairKey(x, y));
    this.friends.get(x)?.delete(y);
    this.friends.get(y)?.delete(x);
    return true;
  }

  friendsSince(x: string, y: string): number | undefined {
    return this.friendships.get(pairKey(x, y))?.since;
  }

  roomOf(x: string, y: string): string | null {
    return this.rooms.get(pairKey(x, y)) ?? null;
  }

  setRoom(x: string, y: string, roomId: string): void {
    this.rooms.set(pairKey(x, y), roomId);
  }

  /** The friend of `reader` whose direct room this is, if they are friends now. */
  friendInRoom(reader: string, roomId: string): string | undefined {
    for (const friend of this.friends.get(reader) ?? []) {
      if (this.rooms.get(pairKey(reader, friend)) === roomId) return friend;
    }
    return undefined;
  }

  /** Records a request; false when one is there already. */
  request(from: string, to: string, now: number): boolean {
    const incoming = mapOf(this.requests, to);
    if (incoming.has(from)) return false;
    incoming.set(from, now);
    return true;
  }

  hasRequest(from: string, to: string): boolean {
    return this.requests.get(to)?.has(from) ?? false;
  }

  dropRequest(from: string, to: string): boolean {
    return this.requests.get(to)?.delete(from) ?? false;
  }

  /** Requesters of `to`, newest first. */
  requestsTo(to: string): string[] {
    return [...(this.requests.get(to) ?? [])].sort((p, q) => q[1] - p[1]).map(([from]) => from);
  }

  /** Whom `from` has asked and not yet heard back from. */
  requestsFrom(from: string): string[] {
    const out: string[] = [];
    for (const [to, incoming] of this.requests) if (incoming.has(from)) out.push(to);
    return out;
  }

  block(blocker: string, blocked: string, now: number): void {
    this.unfriend(blocker, blocked);
    this.dropRequest(blocker, blocked);
    this.dropRequest(blocked, blocker);
    mapOf(this.blocks, blocker).set(blocked, now);
  }

  unblock(blocker: string, blocked: string): boolean {
    return this.blocks.get(blocker)?.delete(blocked) ?? false;
  }

  hasBlocked(blocker: string, blocked: string): boolean {
    return this.blocks.get(blocker)?.has(blocked) ?? false;
  }

  /** Either of the two blocked the other. */
  blockedEitherWay(x: string, y: string): boolean {
    return this.hasBlocked(x, y) || this.hasBlocked(y, x);
  }

  blocksOf(blocker: string): Block[] {
    return [...(this.blocks.get(blocker) ?? [])].map(([userId, at]) => ({ userId, at }));
  }

  /** Moves a delivery point forward; true when it moved. */
  deliver(reader: string, roomId: string, ts: number): boolean {
    const points = mapOf(this.delivered, reader);
    if ((points.get(roomId) ?? 0) >= ts) return false;
    points.set(roomId, ts);
    return true;
  }

  deliveredTo(reader: string, roomId: string | null): number | undefined {
    return roomId === null ? undefined : this.delivered.get(reader)?.get(roomId);
  }

  /** Forgets everything about a person (their account is gone). */
  forget(id: string): void {
    for (const friend of this.friendsOf(id)) this.unfriend(id, friend);
    this.requests.delete(id);
    for (const incoming of this.requests.values()) incoming.delete(id);
    this.blocks.delete(id);
    for (const blocked of this.blocks.values()) blocked.delete(id);
    this.delivered.delete(id);
    for (const key of this.rooms.keys()) if (key.split(" ").includes(id)) this.rooms.delete(key);
  }
}

function setOf<K, V>(map: Map<K, Set<V>>, key: K): Set<V> {
  let set = map.get(key);
  if (!set) map.set(key, (set = new Set()));
  return set;
}

function mapOf<K, K2, V>(map: Map<K, Map<K2, V>>, key: K): Map<K2, V> {
  let inner = map.get(key);
  if (!inner) map.set(key, (inner = new Map()));
  return inner;
}
