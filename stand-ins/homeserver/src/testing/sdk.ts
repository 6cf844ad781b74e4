// Real matrix-js-sdk clients with the Rust crypto engine, started against a test homeserver, and a
// fixture of two of them in an encrypted direct room.
import { ClientEvent, createClient, MemoryCryptoStore, SyncState, type MatrixClient, type MatrixEvent } from "matrix-js-sdk";
import type { Logger } from "matrix-js-sdk/lib/logger.js";
import loglevel from "loglevel";
import { startHomeserver, type Homeserver } from "../server";
import { api, directRoom, eventually, register, REGISTRATION_TOKEN, type Credentials } from "./api";

const debug = process.env.HS_TEST_DEBUG === "1";

function testLogger(prefix: string): Logger {
  const write =
    (level: string) =>
    (...msg: unknown[]): void => {
      console.error(`[${prefix}] ${level}`, ...msg);
    };
  const quiet = (..._msg: unknown[]): void => {};
  return {
    trace: quiet,
    debug: debug ? write("debug") : quiet,
    info: debug ? write("info") : quiet,
    warn: debug ? write("warn") : quiet,
    error: debug ? write("error") : quiet,
    getChild: (namespace: string) => testLogger(`${prefix}:${namespace}`),
  };
}
/** Silences the SDK's own loggers, including the children they make later (which copy their factory). */
function quietSdkLogs(): void {
  const silent: loglevel.MethodFactory = () => () => {};
  loglevel.methodFactory = silent;
  loglevel.rebuild();
  for (const existing of Object.values(loglevel.getLoggers())) {
    existing.methodFactory = silent;
    existing.rebuild();
  }
}
if (!debug) quietSdkLogs();

export interface StartOptions {
  /** Keep the crypto store in IndexedDB (fake-indexeddb must be loaded), so a later start finds it. */
  indexedDB?: boolean;
}

/** One signed-in device running the SDK with its crypto engine. */
export class SdkClient {
  /** The secret-storage key the SDK may ask for while a set-up or a restore runs. */
  secretStorageKey?: { keyId?: string; key: Uint8Array<ArrayBuffer> };
  private backupCheck: Promise<unknown> = Promise.resolve();

  private constructor(
    readonly client: MatrixClient,
    readonly credentials: Credentials,
  ) {}

  static async start(hs: Homeserver, credentials: Credentials, options: StartOptions = {}): Promise<SdkClient> {
    let self: SdkClient | undefined;
    const client = createClient({
      baseUrl: hs.url,
      userId: credentials.userId,
      accessToken: credentials.accessToken,
      deviceId: credentials.deviceId,
      timelineSupport: true,
      logger: testLogger(`${credentials.userId}/${credentials.deviceId}`),
      cryptoStore: new MemoryCryptoStore(),
      cryptoCallbacks: {
        getSecretStorageKey: async ({ keys }) => {
          const held = self?.secretStorageKey;
          if (!held) return null;
          const keyId = held.keyId && keys[held.keyId] ? held.keyId : Object.keys(keys)[0];
          return keyId ? [keyId, held.key] : null;
        },
        cacheSecretStorageKey: (keyId, _info, key) => {
          if (self) self.secretStorageKey = { keyId, key: new Uint8Array(key) };
        },
      },
    });
    self = new SdkClient(client, credentials);
    await client.initRustCrypto({
      useIndexedDB: options.indexedDB ?? false,
      cryptoDatabasePrefix: `test:${credentials.userId}:${credentials.deviceId}`,
    });
    // The crypto engine checks the key backup in the background at start; stopping the client in the
    // middle of that check fails it, so the stop waits for it.
    self.backupCheck = client
      .getCrypto()!
      .checkKeyBackupAndEnable()
      .catch(() => undefined);
    const prepared = new Promise<void>((resolve) => {
      const onSync = (state: SyncState): void => {
        if (state !== SyncState.Prepared) return;
        client.off(ClientEvent.Sync, onSync);
        resolve();
      };
      client.on(ClientEvent.Sync, onSync);
    });
    await client.startClient({
      initialSyncLimit: 30,
      lazyLoadMembers: true,
      pendingEventOrdering: "chronological" as never,
      threadSupport: false,
    });
    await prepared;
    return self;
  }

  get userId(): string {
    return this.credentials.userId;
  }

  /** The live timeline's events of a room, oldest first (empty while the room is unknown). */
  events(roomId: string): MatrixEvent[] {
    return this.client.getRoom(roomId)?.getLiveTimeline().getEvents() ?? [];
  }

  /** Waits for a live-timeline event that matches, once it is no longer being decrypted. */
  waitForEvent(roomId: string, match: (event: MatrixEvent) => boolean, what: string): Promise<MatrixEvent> {
    return eventually(() => this.events(roomId).find((e) => !e.isBeingDecrypted() && match(e)), what);
  }

  /** Waits for a decrypted text message with this body. */
  waitForText(roomId: string, body: string): Promise<MatrixEvent> {
    return this.waitForEvent(
      roomId,
      (e) => e.getType() === "m.room.message" && e.getContent().body === body,
      `the message "${body}" at ${this.userId}`,
    );
  }

  async stop(): Promise<void> {
    await this.backupCheck;
    this.client.stopClient();
  }
}

/** Waits until the server lists a device's keys to another user: before that, nobody can encrypt for it. */
export async function waitForDeviceKeys(hs: Homeserver, by: Credentials, of: Credentials): Promise<void> {
  await eventually(async () => {
    const res = await api(hs, by.accessToken, "POST", "/keys/query", { device_keys: { [of.userId]: [of.deviceId] } });
    return res.json.device_keys?.[of.userId]?.[of.deviceId] !== undefined;
  }, `the keys of ${of.userId}/${of.deviceId}`);
}

/** A homeserver, alice and bob with their clients running, and an encrypted direct room between them. */
export interface ChatPair {
  hs: Homeserver;
  aliceCreds: Credentials;
  bobCreds: Credentials;
  alice: SdkClient;
  bob: SdkClient;
  roomId: string;
  /** Stops both clients and the server. */
  close(): Promise<void>;
}

export async function startChatPair(): Promise<ChatPair> {
  const hs = await startHomeserver({ registrationToken: REGISTRATION_TOKEN });
  const aliceCreds = await register(hs, "alice");
  const bobCreds = await register(hs, "bob");
  const roomId = await directRoom(hs, aliceCreds, bobCreds);
  const [alice, bob] = await Promise.all([SdkClient.start(hs, aliceCreds), SdkClient.start(hs, bobCreds)]);
  await Promise.all([waitForDeviceKeys(hs, aliceCreds, bobCreds), waitForDeviceKeys(hs, bobCreds, aliceCreds)]);
  return {
    hs,
    aliceCreds,
    bobCreds,
    alice,
    bob,
    roomId,
    close: async () => {
      await Promise.all([alice.stop(), bob.stop()]);
      await hs.close();
    },
  };
}
