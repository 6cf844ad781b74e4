import { describe, expect, it } from "vitest";
import { pictureSaveName } from "./saveName";

describe("pictureSaveName", () => {
  it.each([
    ["photo.jpg", "photo.jpg"],
    ["../../.bashrc", "bashrc"],
    ["C:\\Users\\me\\Startup\\run.png", "run.png"],
    ["folder/sub/cat.webp", "cat.webp"],
    ["...hidden.png", "hidden.png"],
    [" . spaced.png ", "spaced.png"],
    ["dir/", "image"],
    ["..", "image"],
    ["", "image"],
    ["Screenshot 2026-11-23 at 17.49.48.png", "Screenshot 2026-11-23 at 17.49.48.png"],
  ])("%j is saved as %j", (name, saved) => {
    expect(pictureSaveName(name)).toBe(saved);
  });
});
