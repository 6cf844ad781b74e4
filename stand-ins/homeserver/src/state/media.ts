// The media repository: uploaded files by media id.
import { newMediaId } from "./ids";

/** The largest upload accepted (10 MiB). */
export const MAX_UPLOAD_BYTES = 10 * 1024 * 1024;

export interface MediaFile {
  bytes: Buffer;
  contentType: string;
  filename?: string;
}

export class Media {
  readonly files = new Map<string, MediaFile>();

  constructor(readonly serverName: string) {}

  store(file: MediaFile): string {
    let id = newMediaId();
    while (this.files.has(id)) id = newMediaId();
    this.files.set(id, file);
    return `mxc://${this.serverName}/${id}`;
  }

  /** The file of an "mxc://server/id" URI held here, or undefined. */
  byUri(uri: string): { id: string; file: MediaFile } | undefined {
    const match = /^mxc:\/\/([^/]+)\/([\w-]+)$/.exec(uri);
    if (!match || match[1] !== this.serverName) return undefined;
    const file = this.files.get(match[2]!);
    return file && { id: match[2]!, file };
  }
}
