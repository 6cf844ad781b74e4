// Random identifiers and secrets: event, room, media and device ids, access tokens.
import { createHash, randomBytes } from "node:crypto";

const LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

export function randomLetters(length: number): string {
  const bytes = randomBytes(length);
  let out = "";
  for (const byte of bytes) out += LETTERS[byte % LETTERS.length];
  return out;
}

/** Event ids look like those of room versions 4 and later: "$" and 43 URL-safe base64 characters. */
export const newEventId = (): string => "$" + randomBytes(32).toString("base64url");
export const newRoomId = (serverName: string): string => `!${randomLetters(18)}:${serverName}`;
export const newMediaId = (): string => randomLetters(24);
export const newDeviceId = (): string => randomLetters(10).toUpperCase();
export const newAccessToken = (): string => "hs_" + randomBytes(32).toString("base64url");

/** Tokens are kept only as their SHA-256, so the stored state never holds a usable secret. */
export const hashToken = (token: string): string => createHash("sha256").update(token).digest("base64url");
