// The updater part of the host's page interface.
(() => {
  const host = window.__AMBREL_HOST__;
  if (!host || host.updater) return;
  host.updater = Object.freeze({
    check: () => host.core.invoke("plugin:updater|check"),
    download: (version) => host.core.invoke("plugin:updater|download", { version: String(version) }),
    install: (version) => host.core.invoke("plugin:updater|install", { version: String(version) }),
  });
})();
