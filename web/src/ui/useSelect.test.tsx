// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, it } from "vitest";
import { harness } from "../test/storeHarness";
import { StoreContext, useSelect } from "./hooks";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe("useSelect", () => {
  it("renders again only when the selected part changes, and an equal result is the last object", () => {
    const h = harness();
    const seen: Array<{ height: number | null; offline: boolean }> = [];
    function Probe() {
      seen.push(useSelect((s) => ({ height: s.listHeight, offline: s.showOffline })));
      return null;
    }
    const host = document.createElement("div");
    const root = createRoot(host);
    act(() =>
      root.render(
        <StoreContext.Provider value={h.store}>
          <Probe />
        </StoreContext.Provider>,
      ),
    );
    act(() => h.store.toggleSound());
    expect(seen).toHaveLength(1);
    act(() => h.store.setListHeight(200));
    expect(seen.map((part) => part.height)).toEqual([null, 200]);
    const last = seen[1];
    act(() => h.store.toggleSound());
    act(() => h.store.setListHeight(200));
    expect(seen).toHaveLength(2);
    act(() => h.store.toggleOffline());
    expect(seen).toHaveLength(3);
    expect(seen[2]).not.toBe(last);
    act(() => root.unmount());
  });
});
