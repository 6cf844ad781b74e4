// The checks of the fields that many calls share: e-mail, device, names, codes and keys.

import { matching, text } from "@ambrel/protocol";
import type { Check } from "@ambrel/protocol";
import { badRequest } from "./http/errors";

export const DEVICE_ID = /^[A-Z0-9]{6,32}$/;
export const INVITE_CODE = /^[a-z0-9]{6,16}$/;

/** Whether a (trimmed, lower-case) text is a plausible e-mail address. */
export function isEmailAddress(email: string): boolean {
  return email.length <= 254 && /^[^\s@]{1,64}@[^\s@.]+(\.[^\s@.]+)+$/.test(email);
}

export const emailField: Check<string> = (value) => {
  const email = typeof value === "string" ? value.trim().toLowerCase() : "";
  if (!isEmailAddress(email)) throw badRequest("bad_email", "That doesn't look like an email address.");
  return email;
};

export const deviceIdField = matching(DEVICE_ID, "bad_device_id", "Device ids are 6 to 32 capital letters or digits.");

export const deviceNameField = text({ min: 1, max: 100, trim: true });

export const displayNameField = text({
  min: 1,
  max: 40,
  trim: true,
  code: "bad_display_name",
  message: "Names are 1 to 40 characters.",
});

export const handleField: Check<string> = (value) => {
  if (typeof value !== "string" || !/^[A-Za-z0-9]{1,24}$/.test(value.trim())) {
    throw badRequest("bad_handle", "Handles are 1 to 24 letters or digits.");
  }
  return value.trim().toLowerCase();
};

export const inviteCodeField = matching(INVITE_CODE, "no_invite", "That invite link doesn't exist any more.");

export const statusMessageField = text({ max: 80, code: "bad_status", message: "Status messages are at most 80 characters." });

const segmenter = new Intl.Segmenter("en", { granularity: "grapheme" });

/** One emoji (a single grapheme that is pictographic, a flag or a keycap), or "". */
export const statusEmojiField: Check<string> = (value) => {
  const bad = () => badRequest("bad_status_emoji", "A status emoji is one emoji.");
  if (typeof value !== "string" || value.length > 32) throw bad();
  if (value === "") return value;
  const graphemes = [...segmenter.segment(value)];
  if (graphemes.length !== 1 || !/\p{Extended_Pictographic}|\p{Regional_Indicator}|\u20e3/u.test(value)) throw bad();
  return value;
};

/** A one-off public key: an uncompressed P-256 point (65 bytes starting 0x04) in base64url. */
export const publicKeyField: Check<string> = (value, field) => {
  const bad = () => badRequest("bad_key", `"${field}" must be an uncompressed P-256 public key in base64url.`);
  if (typeof value !== "string" || !/^[A-Za-z0-9_-]{87}$/.test(value)) throw bad();
  const bytes = Buffer.from(value, "base64url");
  if (bytes.length !== 65 || bytes[0] !== 4) throw bad();
  return value;
};

export const sealedField = matching(/^[A-Za-z0-9_-]{16,4096}$/, "bad_sealed", "The sealed key must be base64url.");

/** An id of ours (a user id) as it appears in paths and bodies. */
export const userIdField = text({ min: 1, max: 64 });
