// Pictures and voice notes for display: one authenticated download per mxc URI, decrypted, as object URLs.
import type { MatrixClient } from "matrix-js-sdk";
import { decryptAttachment, displayType, type EncryptedFile, ImageGone } from "../media";
import { audioType } from "../voice";
import type { ChatImage, ChatVoice } from "./messages";
import { STILL_CONNECTING } from "./ready";

export class MediaCache {
  /** mxc URI to the object URL of its bytes, pending while the download runs. */
  private readonly urls = new Map<string, Promise<string>>();

  constructor(private readonly currentClient: () => MatrixClient | null) {}

  imageUrl(image: ChatImage): Promise<string> {
    if (image.localUrl) return Promise.resolve(image.localUrl);
    return this.load(image.mxc, image.file, displayType(image.mimetype), "image");
  }

  voiceUrl(voice: ChatVoice): Promise<string> {
    if (voice.localUrl) return Promise.resolve(voice.localUrl);
    return this.load(voice.mxc, voice.file, audioType(voice.mimetype), "voice note");
  }

  /** One's own file, just uploaded under this URI, is shown from the device and never downloaded. */
  remember(mxc: string, localUrl: string): void {
    this.urls.set(mxc, Promise.resolve(localUrl));
  }

  /** Revokes every object URL once its download has settled, and forgets them. */
  clear(): void {
    for (const url of this.urls.values()) url.then(URL.revokeObjectURL, () => {});
    this.urls.clear();
  }

  private load(mxc: string, file: EncryptedFile | undefined, type: string, what: string): Promise<string> {
    const held = this.urls.get(mxc);
    if (held) return held;
    const url = this.download(mxc, file, type, what);
    this.urls.set(mxc, url);
    // A failed download is dropped so that the next request tries again.
    url.catch(() => {
      if (this.urls.get(mxc) === url) this.urls.delete(mxc);
    });
    return url;
  }

  private async download(mxc: string, file: EncryptedFile | undefined, type: string, what: string): Promise<string> {
    const client = this.currentClient();
    if (!client) throw new Error(STILL_CONNECTING);
    const address = client.mxcUrlToHttp(mxc, undefined, undefined, undefined, false, true, true);
    if (!address) throw new Error(`Couldn't load this ${what}.`);
    const response = await fetch(address, { headers: { Authorization: `Bearer ${client.getAccessToken() ?? ""}` } });
    if (response.status === 404) throw new ImageGone();
    if (!response.ok) throw new Error(`Couldn't load this ${what} (${response.status}).`);
    const bytes = await response.arrayBuffer();
    const plain = file ? await decryptAttachment(bytes, file) : bytes;
    return URL.createObjectURL(new Blob([plain], { type }));
  }
}
