import { describe, expect, it, vi } from "vitest";
import { describeE2eeError, normaliseRecoveryKey } from "./e2ee";

// The store and the page load these before the chat module, and with it the Matrix library, has loaded.
vi.mock("matrix-js-sdk", () => {
  throw new Error("matrix-js-sdk was loaded");
});
vi.mock("matrix-js-sdk/lib/crypto-api/index.js", () => {
  throw new Error("matrix-js-sdk was loaded");
});

it.each(["./e2ee", "./handoff", "./cryptoStore"])("%s loads without matrix-js-sdk", async (path) => {
  await expect(import(path)).resolves.toBeDefined();
});

it("notices when a module does load it", async () => {
  await expect(import("./e2eeService")).rejects.toThrow();
});

describe("normaliseRecoveryKey", () => {
  it.each([
    ["blanks between groups", "EsTc 5rr1 4Jpb", "EsTc5rr14Jpb"],
    ["tabs, line breaks and runs of blanks", "  EsTc\t5rr1\r\n4Jpb \n\n JzAv  ", "EsTc5rr14JpbJzAv"],
    ["no-break and other Unicode spaces", "EsTc\u00a05rr1\u20034Jpb", "EsTc5rr14Jpb"],
    ["nothing to remove", "EsTc5rr1", "EsTc5rr1"],
  ])("removes %s", (_what, text, expected) => {
    expect(normaliseRecoveryKey(text)).toBe(expected);
  });
});

describe("describeE2eeError", () => {
  const uia = (flows: unknown) => Object.assign(new Error("Unauthorized"), { httpStatus: 401, data: { flows } });

  it.each([
    [
      "an interactive-auth demand with two flows",
      uia([{ stages: ["m.login.password"] }, { stages: ["m.login.recaptcha", "m.login.terms"] }]),
      "The homeserver wants interactive auth to upload cross-signing keys (flows: m.login.password, m.login.recaptcha+m.login.terms).",
    ],
    ["a 401 without flows", Object.assign(new Error("Token gone"), { httpStatus: 401, data: {} }), "Token gone"],
    ["a 403 with flows", Object.assign(new Error("Forbidden"), { httpStatus: 403, data: { flows: [] } }), "Forbidden"],
    ["an error's message", new Error("Backup upload failed"), "Backup upload failed"],
    ["a thrown text", "bad thing", "bad thing"],
  ])("describes %s", (_what, error, text) => {
    expect(describeE2eeError(error)).toBe(text);
  });
});
