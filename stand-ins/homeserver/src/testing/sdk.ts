// Real matrix-js-sdk clients with the Rust crypto engine, started against a test homeserver.
import {
  ClientEvent,
  createClient,
  MemoryCryptoStore,
  SyncState,
  type MatrixClient,
  type MatrixEvent,
} from "matrix-js-sdk";
import type { Logger } from "matrix-js-sdk/lib/logger.js";
import loglevel from "loglevel";
import type { Homeserver } from "../server";
import { eventually, type Credentials } from "./api";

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
    self.backupCheck = client.getCrypto()!.checkKeyBackupAndEnable().catch(() => undefined);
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
