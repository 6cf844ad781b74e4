// The updater part of the host's page interface.
(() => {
  const host = window.__ambrelHost;
  if (!host || host.updater) return;
  host.updater = Object.freeze({
    check: () => host.invoke("plugin:updater|check"),
    download: (version) => host.invoke("plugin:updater|download", { version: String(version) }),
    install: (version) => host.invoke("plugin:updater|install", { version: String(version) }),
  });
})();
