// The media repository: uploaded files by media id, and what each account may still upload.
import { MatrixError } from "../http/errors";
import { newMediaId } from "./ids";
import type { Persistence } from "../store/persistence";

/** The largest upload accepted (10 MiB). */
export const MAX_UPLOAD_BYTES = 10 * 1024 * 1024;
/** What one account may keep uploaded in all. */
export const DEFAULT_MEDIA_QUOTA_BYTES = 256 * 1024 * 1024;

export interface MediaFile {
  bytes: Buffer;
  contentType: string;
  filename?: string;
}

/** Room set aside for one upload while its body arrives. */
export interface UploadHold {
  /** The most the body may hold. */
  room: number;
  /** Gives the room back (what was stored is counted apart); safe to call twice. */
  release(): void;
}

export class Media {
  readonly files = new Map<string, MediaFile>();
  /** Bytes stored plus bytes held for uploads under way, by account. */
  private readonly used = new Map<string, number>();

  constructor(
    readonly serverName: string,
    private readonly persistence: Persistence,
    private readonly quotaBytes = DEFAULT_MEDIA_QUOTA_BYTES,
  ) {}

  /** Takes back a stored file. */
  restore(mediaId: string, owner: string, file: MediaFile): void {
    this.files.set(mediaId, file);
    this.count(owner, file.bytes.length);
  }

  /**
   * Sets room aside for an upload of the account, so that uploads under way count against its quota
   * too; `declared` is the body's announced length (0 when unknown).
   */
  hold(userId: string, declared: number): UploadHold {
    const free = this.quotaBytes - (this.used.get(userId) ?? 0);
    if (free <= 0 || (declared > free && declared <= MAX_UPLOAD_BYTES)) {
      const mib = Math.round(this.quotaBytes / (1024 * 1024));
      throw new MatrixError(413, "M_TOO_LARGE", `Your uploads have used all the ${mib} MiB an account may keep here.`);
    }
    const room = Math.min(MAX_UPLOAD_BYTES, free);
    this.count(userId, room);
    let held = true;
    return {
      room,
      release: () => {
        if (held) this.count(userId, -room);
        held = false;
      },
    };
  }

  store(file: MediaFile, owner: string): string {
    let id = newMediaId();
    while (this.files.has(id)) id = newMediaId();
    this.persistence.mediaStored(id, owner, file);
    this.files.set(id, file);
    this.count(owner, file.bytes.length);
    return `mxc://${this.serverName}/${id}`;
  }

  /** The file of an "mxc://server/id" URI held here, or undefined. */
  byUri(uri: string): { id: string; file: MediaFile } | undefined {
    const match = /^mxc:\/\/([^/]+)\/([\w-]+)$/.exec(uri);
    if (!match || match[1] !== this.serverName) return undefined;
    const file = this.files.get(match[2]!);
    return file && { id: match[2]!, file };
  }

  private count(userId: string, bytes: number): void {
    this.used.set(userId, (this.used.get(userId) ?? 0) + bytes);
  }
}
