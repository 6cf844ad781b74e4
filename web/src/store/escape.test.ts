import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppStore, Mode } from ".";
import { signedIn, useClock } from "../test/storeHarness";

beforeEach(() => useClock());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

type Setup = (store: AppStore) => void;
const list: Setup = (store) => store.openList();
const settings: Setup = (store) => store.openSettings();
const board: Setup = (store) => store.openBoard();
const extension: Setup = (store) => store.openExtension();
const menu: Setup = (store) => {
  store.openSettings();
  store.setAvailabilityMenu(true);
};
const editing: Setup = (store) => {
  store.openSettings();
  store.setEditingStatus(true);
};

describe("Escape", () => {
  it.each<[string, "island" | "messenger", Setup, Mode, boolean]>([
    ["the island's list folds", "island", list, "rest", false],
    ["the island's settings go back to the list", "island", settings, "list", false],
    ["the island's board goes back to the list", "island", board, "list", false],
    ["the island's extension step folds", "island", extension, "rest", false],
    ["the status menu closes first", "island", menu, "settings", false],
    ["the status field keeps its Escape", "island", editing, "settings", true],
    ["the messenger's list stays", "messenger", list, "list", false],
    ["the messenger's settings go back to the list", "messenger", settings, "list", false],
    ["the messenger's extension primer closes", "messenger", extension, "list", false],
    ["the messenger's status menu closes first", "messenger", menu, "settings", false],
    ["the messenger's status field keeps its Escape", "messenger", editing, "settings", true],
  ])("%s", async (_what, surface, setup, mode, editingAfter) => {
    const h = await signedIn({ layout: surface === "island" ? "island" : "messenger" });
    setup(h.store);
    h.store.pressEscape(surface);
    expect([h.state.mode, h.state.availabilityMenu, h.state.editingStatus]).toEqual([mode, false, editingAfter]);
  });
});
