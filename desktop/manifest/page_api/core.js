// The host's page interface: command calls and event subscriptions over the web view's message channel.
(() => {
  if (window.__ambrelHost) return;
  // Commands go to the host's script message handler, which answers with the reply's JSON text or rejects
  // with the command's error text. Events come back through deliver(), which the host calls with the
  // event's name and payload as arguments.
  const channel = () => window.webkit?.messageHandlers?.ambrelHost;
  const listeners = new Map();
  let nextListener = 1;

  const errorText = (error) =>
    typeof error === "string" ? error : error && typeof error.message === "string" ? error.message : String(error);

  const invoke = (cmd, args = {}) => {
    const port = channel();
    if (!port) return Promise.reject("the host's message channel is missing");
    let sent;
    try {
      sent = port.postMessage({ cmd: String(cmd), args });
    } catch (error) {
      return Promise.reject(errorText(error));
    }
    return Promise.resolve(sent).then(
      (reply) => (reply === undefined || reply === null || reply === "" ? null : JSON.parse(reply)),
      (error) => Promise.reject(errorText(error)),
    );
  };

  const listen = (event, handler) => {
    const name = String(event);
    const id = nextListener++;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, handler);
    const unlisten = () => {
      listeners.get(name)?.delete(id);
      invoke("plugin:event|unlisten", { event: name, eventId: id }).catch(() => {});
    };
    return invoke("plugin:event|listen", { event: name, handler: id }).then(
      () => unlisten,
      (error) => {
        listeners.get(name)?.delete(id);
        return Promise.reject(error);
      },
    );
  };

  const emit = (event, payload) => invoke("plugin:event|emit", { event: String(event), payload });

  const deliver = (event, payload) => {
    const handlers = listeners.get(String(event));
    if (!handlers) return;
    for (const [id, handler] of [...handlers]) {
      try {
        handler({ event: String(event), id, payload });
      } catch (error) {
        console.error(error);
      }
    }
  };

  // The plugin scripts that follow add their parts (deepLink, opener, updater) to this object.
  const host = { invoke, listen, emit };
  Object.defineProperty(host, "__deliver", { value: deliver });
  Object.defineProperty(window, "__ambrelHost", { value: host, enumerable: false });
})();
