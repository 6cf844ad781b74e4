// The modules that the store and the views load with the page must not pull in the Matrix library, which the
// page loads only after its first paint.
import { expect, it, vi } from "vitest";

vi.mock("matrix-js-sdk", () => {
  throw new Error("matrix-js-sdk was loaded");
});

it.each(["../media", "../reactions", "../receipts", "./messages"])("%s loads without matrix-js-sdk", async (path) => {
  await expect(import(path)).resolves.toBeDefined();
});

it("notices when a module does load it", async () => {
  await expect(import("./service")).rejects.toThrow();
});
