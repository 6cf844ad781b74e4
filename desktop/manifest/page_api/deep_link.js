// The app-link part of the host's page interface: the links of this start and newly opened ones.
(() => {
  const host = window.__ambrelHost;
  if (!host || host.deepLink) return;
  host.deepLink = Object.freeze({
    getCurrent: () => host.invoke("plugin:deep-link|get_current"),
    onOpenUrl: (handler) => host.listen("deep-link://new-url", (event) => handler(event.payload)),
  });
})();
