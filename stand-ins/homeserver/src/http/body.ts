// Reading request bodies within a size limit, and parsing JSON ones.
import type { IncomingMessage } from "node:http";
import { jsonProblem } from "@ambrel/protocol";
import { MatrixError, badJson, notJson, tooLarge } from "./errors";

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

/**
 * An empty body reads as {}; anything that is not JSON is M_NOT_JSON, and JSON that later answers
 * could not carry (nested too deep, lone surrogates) is M_BAD_JSON.
 */
export function parseJson(raw: Buffer): unknown {
  if (raw.length === 0) return {};
  let value: unknown;
  try {
    value = JSON.parse(raw.toString("utf8"));
  } catch {
    throw notJson();
  }
  const problem = jsonProblem(value);
  if (problem) throw badJson(problem);
  return value;
}
