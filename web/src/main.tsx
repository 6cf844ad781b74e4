// The page's entry: reads the route, finds the shell, builds and launches the store, attaches the glue, renders.

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { parseRoute } from "./accounts";
import { attachToDocument, attachToShell, createApp, layoutFor } from "./app";
import { config } from "./config";
import { desktopBridge } from "./desktop";
import { Sounds, unlockOnFirstGesture } from "./sounds";
import { Desktop } from "./ui/Desktop";
import { Page } from "./ui/Page";
import { trackVisualViewport } from "./ui/viewport";
import "./ui/styles.css";

function main(): void {
  const query = new URLSearchParams(location.search);
  const route = parseRoute(location.pathname, location.search);
  // A provider's or Slack's token leaves the address bar and the history at once.
  if (route.kind === "signin" || route.kind === "slack") history.replaceState(null, "", "/");

  const sounds = new Sounds();
  unlockOnFirstGesture(sounds);

  const bridge = desktopBridge();
  if (bridge) document.documentElement.setAttribute("data-shell", "desktop");
  else trackVisualViewport();

  const store = createApp({
    debug: query.has("debug"),
    sounds,
    layout: bridge ? layoutFor(bridge.style) : "messenger",
  });
  store.launch({ route });
  attachToDocument(store);
  attachToShell(store);

  const container = document.getElementById("root");
  if (!container) throw new Error("the page has no #root");
  createRoot(container).render(
    <StrictMode>{bridge ? <Desktop store={store} devLogin={config.devLogin} /> : <Page store={store} />}</StrictMode>,
  );

  if (import.meta.env.PROD && !bridge && "serviceWorker" in navigator)
    window.addEventListener("load", () => {
      navigator.serviceWorker.register("/sw.js").catch(() => {});
    });
}

main();
