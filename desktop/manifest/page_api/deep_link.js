// The app-link part of the host's page interface: the links of this start and newly opened ones.
(() => {
  const host = window.__AMBREL_HOST__;
  if (!host || host.deepLink) return;
  host.deepLink = Object.freeze({
    getCurrent: () => host.core.invoke("plugin:deep-link|get_current"),
    onOpenUrl: (handler) => host.event.listen("deep-link://new-url", (event) => handler(event.payload)),
  });
})();
