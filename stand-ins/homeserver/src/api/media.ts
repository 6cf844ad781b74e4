// The media repository over HTTP: upload, authenticated download and the upload limit.
import { notFound } from "../http/errors";
import type { Request, Router } from "../http/router";
import { MAX_UPLOAD_BYTES } from "../state/media";
import type { Services } from "../state/services";

/** Types a browser may show in place; anything else downloads as an attachment. */
const INLINE_TYPES = new Set([
  "text/plain",
  "text/csv",
  "application/json",
  "image/jpeg",
  "image/gif",
  "image/png",
  "image/apng",
  "image/webp",
  "image/avif",
  "video/mp4",
  "video/webm",
  "video/ogg",
  "video/quicktime",
  "audio/mp4",
  "audio/webm",
  "audio/aac",
  "audio/mpeg",
  "audio/ogg",
  "audio/wav",
  "audio/flac",
]);

/** Whatever a file holds, a browser that opens it runs nothing of it. */
const MEDIA_CSP =
  "sandbox; default-src 'none'; script-src 'none'; plugin-types application/pdf; style-src 'unsafe-inline'; " +
  "media-src 'self'; object-src 'self';";

export function addMediaRoutes(router: Router, s: Services): void {
  router.add(
    "POST",
    "/_matrix/media/v3/upload",
    (req) => {
      const contentType = req.headers["content-type"] || "application/octet-stream";
      const filename = req.query.get("filename") ?? undefined;
      const uri = s.media.store({ bytes: req.raw, contentType, filename }, req.session.userId);
      return { json: { content_uri: uri } };
    },
    { body: "raw" },
  );

  const download = (req: Request): { bytes: Buffer; headers: Record<string, string> } => {
    const { serverName, mediaId } = req.params as Record<string, string>;
    const found = s.media.byUri(`mxc://${serverName}/${mediaId}`);
    if (!found) throw notFound("Not found");
    const { file } = found;
    const name = req.params.fileName ?? file.filename;
    const type = file.contentType.split(";")[0]!.trim().toLowerCase();
    const disposition = INLINE_TYPES.has(type) ? "inline" : "attachment";
    return {
      bytes: file.bytes,
      headers: {
        "Content-Type": file.contentType,
        "Content-Disposition": name ? `${disposition}; filename*=utf-8''${encodeURIComponent(name)}` : disposition,
        "Content-Security-Policy": MEDIA_CSP,
        "Cross-Origin-Resource-Policy": "cross-origin",
        "X-Content-Type-Options": "nosniff",
      },
    };
  };
  router.add("GET", "/_matrix/client/v1/media/download/{serverName}/{mediaId}", download);
  router.add("GET", "/_matrix/client/v1/media/download/{serverName}/{mediaId}/{fileName}", download);

  router.add("GET", "/_matrix/client/v1/media/config", () => ({ json: { "m.upload.size": MAX_UPLOAD_BYTES } }));
}
