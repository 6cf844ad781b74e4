import { describe, expect, it } from "vitest";
import { MAX_BUCKET_TOKENS, MAX_OUT_PER_MIN } from "@ambrel/protocol";
import { parseClientFrame } from "./frames";

describe("parseClientFrame", () => {
  it.each([
    ['{"t":"ping"}', { t: "ping" }],
    [
      '{"t":"st","state":"burning","outPerMin":812.6,"tool":"codex","model":"gpt-5","surface":"cli"}',
      { t: "st", state: "burning", outPerMin: 813, tool: "codex", model: "gpt-5", surface: "cli" },
    ],
    [
      '{"t":"sc","b":[[2833333,120],[2833334,0]],"full":true}',
      {
        t: "sc",
        b: [
          [2833333, 120],
          [2833334, 0],
        ],
        full: true,
      },
    ],
    [`{"t":"sc","b":[[1,${MAX_BUCKET_TOKENS}]]}`, { t: "sc", b: [[1, MAX_BUCKET_TOKENS]] }],
    [`{"t":"st","state":"burning","outPerMin":${MAX_OUT_PER_MIN}}`, { t: "st", state: "burning", outPerMin: MAX_OUT_PER_MIN }],
    ['{"t":"interest","level":"full"}', { t: "interest", level: "full" }],
    ['{"t":"dl","d":[["!room:hs",1700000000000]]}', { t: "dl", d: [["!room:hs", 1700000000000]] }],
  ])("takes %s", (data, frame) => {
    expect(parseClientFrame(data)).toEqual({ ok: true, frame });
  });

  it.each([
    ["not JSON", "{"],
    ["an array", "[1,2]"],
    ["no t", '{"state":"idle"}'],
    ["an unknown t", '{"t":"hello"}'],
    ["an unknown field", '{"t":"ping","x":1}'],
    ["an unknown state", '{"t":"st","state":"asleep","outPerMin":0}'],
    ["a negative rate", '{"t":"st","state":"online","outPerMin":-1}'],
    ["too high a rate", `{"t":"st","state":"burning","outPerMin":${MAX_OUT_PER_MIN + 1}}`],
    ["a tool name that is too long", `{"t":"st","state":"online","outPerMin":0,"tool":"${"x".repeat(65)}"}`],
    ["negative tokens", '{"t":"sc","b":[[1,-5]]}'],
    ["fractional tokens", '{"t":"sc","b":[[1,2.5]]}'],
    ["infinite tokens", '{"t":"sc","b":[[1,1e400]]}'],
    ["too many tokens", `{"t":"sc","b":[[1,${MAX_BUCKET_TOKENS + 1}]]}`],
    ["a text count", '{"t":"sc","b":[[1,"5"]]}'],
    ["a triple", '{"t":"sc","b":[[1,2,3]]}'],
    ["a fractional bucket", '{"t":"sc","b":[[1.5,2]]}'],
    ["too many pairs", `{"t":"sc","b":${JSON.stringify(Array.from({ length: 1201 }, (_, i) => [i, 1]))}}`],
    ["a non-boolean full", '{"t":"sc","b":[],"full":"yes"}'],
    ["an empty room id", '{"t":"dl","d":[["",5]]}'],
    ["an unknown interest", '{"t":"interest","level":"all"}'],
  ])("refuses %s", (_name, data) => {
    expect(parseClientFrame(data).ok).toBe(false);
  });
});
