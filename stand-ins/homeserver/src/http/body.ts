// Reading request bodies within a size limit, and parsing JSON ones.
import type { IncomingMessage } from "node:http";
import { MatrixError, notJson, tooLarge } from "./errors";

export function readBody(req: IncomingMessage, limit: number): Promise<Buffer> {
  const declared = Number(req.headers["content-length"]);
  if (Number.isFinite(declared) && declared > limit) return Promise.reject(tooLarge(limit));
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    req.on("data", (chunk: Buffer) => {
      size += chunk.length;
      if (size > limit) {
        req.removeAllListeners("data");
        reject(tooLarge(limit));
        return;
      }
      chunks.push(chunk);
    });
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
    // A client that goes away mid-body leaves nothing to answer.
    req.on("close", () => {
      if (!req.complete) reject(new MatrixError(400, "M_UNKNOWN", "The request body was cut off"));
    });
  });
}

/** An empty body reads as {}; anything that is not JSON is M_NOT_JSON. */
export function parseJson(raw: Buffer): unknown {
  if (raw.length === 0) return {};
  try {
    return JSON.parse(raw.toString("utf8"));
  } catch {
    throw notJson();
  }
}
