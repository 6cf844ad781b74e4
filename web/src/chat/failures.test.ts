// The SDK's failures worded for the person.
import { ConnectionError, MatrixError } from "matrix-js-sdk";
import { describe, expect, it } from "vitest";
import { plainFailure } from "./failures";
import { SendRefused } from "./ready";

const url = "http://127.0.0.1:8008/_matrix/client/v3/rooms/!abc%3Alocalhost/send/m.room.encrypted/m1.1";

describe("plainFailure", () => {
  it.each([
    [
      "a request that got no answer",
      new ConnectionError("fetch failed", new TypeError("Failed to fetch")),
      "Can't reach Ambrel. Check your connection.",
    ],
    ["the platform's own fetch failure", new TypeError("Failed to fetch"), "Can't reach Ambrel. Check your connection."],
    [
      "a server error",
      new MatrixError({ errcode: "M_UNKNOWN", error: "boom" }, 500, url),
      "Ambrel's chat server had a problem. Try again in a moment.",
    ],
    [
      "a rate limit",
      new MatrixError({ errcode: "M_LIMIT_EXCEEDED", error: "slow" }, 429, url),
      "Too much at once. Wait a moment and try again.",
    ],
    ["a body too large", new MatrixError({ errcode: "M_TOO_LARGE", error: "big" }, 413, url), "That's too large to send."],
    ["a refusal", new MatrixError({ errcode: "M_FORBIDDEN", error: "no" }, 403, url), "Something went wrong. Try again."],
    [
      "a send held back by an earlier one",
      new Error("Event blocked by other events not yet sent"),
      "An earlier message hasn't sent yet. Retry or delete it first.",
    ],
  ])("words %s without its address or name", (_, error, text) => {
    expect((plainFailure(error) as Error).message).toBe(text);
  });

  it("passes the chat's own sentences on as they are", () => {
    const refused = new SendRefused("Still connecting to chat. Try again in a moment.");
    expect(plainFailure(refused)).toBe(refused);
    const own = new Error("That message is still sending.");
    expect(plainFailure(own)).toBe(own);
  });
});
