// The shell's page: the island, the tray style's messenger window, or its alert-only island.

import { useLayoutEffect } from "react";
import type { AppStore } from "../store";
import { StoreContext, useApp } from "./hooks";
import { Island } from "./Island";
import { Messenger } from "./Messenger";

export interface DesktopProps {
  store: AppStore;
  devLogin?: boolean;
}

export function Desktop({ store, devLogin = false }: DesktopProps) {
  return (
    <StoreContext.Provider value={store}>
      <DesktopSurface store={store} devLogin={devLogin} />
    </StoreContext.Provider>
  );
}

function DesktopSurface({ store, devLogin }: Required<DesktopProps>) {
  const [s] = useApp();
  const open = s.layout !== "island" && s.visible;
  useLayoutEffect(() => {
    document.documentElement.setAttribute("data-surface", open ? "window" : "island");
  }, [open]);
  if (s.layout === "island") return <Island store={store} devLogin={devLogin} />;
  if (open) return <Messenger store={store} devLogin={devLogin} />;
  if (s.mode === "live" || s.mode === "message") return <Island store={store} />;
  return null;
}
