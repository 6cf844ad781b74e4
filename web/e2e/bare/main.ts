// The chat engine alone in a page: one Matrix client with the crypto engine and its IndexedDB store, a text box
// whose Enter sends, and each text drawn as a plain row: one's own at once, the friend's once decrypted. The rows
// carry the chat view's class names, so the benchmark's recorder reads this page as it reads the app.
import {
  ClientEvent,
  createClient,
  type MatrixEvent,
  MatrixEventEvent,
  MemoryCryptoStore,
  MsgType,
  RoomEvent,
  SyncState,
} from "matrix-js-sdk";
import { chatLogger, quietSdkLogs } from "../../src/chat/logging";

interface Start {
  homeserver: string;
  userId: string;
  deviceId: string;
  accessToken: string;
  roomId: string;
}

function row(text: string, theirs: boolean): HTMLElement {
  const wrap = document.createElement("div");
  wrap.className = theirs ? "ks-bubble-wrap ks-theirs" : "ks-bubble-wrap";
  const bubble = document.createElement("div");
  bubble.className = "ks-bubble";
  bubble.textContent = text;
  wrap.append(bubble);
  document.querySelector(".ks-msgs")!.append(wrap);
  return wrap;
}

async function start({ homeserver, userId, deviceId, accessToken, roomId }: Start): Promise<void> {
  // As the app has it: quiet logs, and the legacy crypto store in memory (the engine keeps its keys in IndexedDB).
  quietSdkLogs(false);
  const client = createClient({
    baseUrl: homeserver,
    userId,
    deviceId,
    accessToken,
    timelineSupport: true,
    logger: chatLogger(false),
    cryptoStore: new MemoryCryptoStore(),
  });
  await client.initRustCrypto({ useIndexedDB: true, cryptoDatabasePrefix: `bare:${userId}:${deviceId}` });
  const prepared = new Promise<void>((resolve) => {
    const onSync = (state: SyncState) => {
      if (state === SyncState.Prepared) resolve();
    };
    client.on(ClientEvent.Sync, onSync);
  });

  const shown = new Set<string>();
  const showTheirs = (event: MatrixEvent) => {
    const id = event.getId();
    if (event.getRoomId() !== roomId || event.getSender() === userId || !id || shown.has(id)) return;
    if (event.isBeingDecrypted() || event.getType() !== "m.room.message") return;
    shown.add(id);
    row(String(event.getContent().body), true);
  };
  client.on(RoomEvent.Timeline, (event, _room, toStart) => {
    if (!toStart) showTheirs(event);
  });
  client.on(MatrixEventEvent.Decrypted, showTheirs);

  const box = document.querySelector<HTMLInputElement>("#box")!;
  box.addEventListener("keydown", (e) => {
    if (e.key !== "Enter" || box.value === "") return;
    const body = box.value;
    void client.sendMessage(roomId, { msgtype: MsgType.Text, body });
    box.value = "";
    row(body, false);
  });

  await client.startClient({ initialSyncLimit: 30, lazyLoadMembers: true, threadSupport: false });
  await prepared;
}

(window as unknown as { bare: unknown }).bare = { start };
