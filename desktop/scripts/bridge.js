// The page's way to the desktop shell: defines `ambrelDesktop` over the host's page interface
// (`window.__ambrelHost`: `invoke(command, args)` answered by a promise, `listen(event, handler)`).
(() => {
  "use strict";

  const TRIES = 200;
  const RETRY_MS = 25;

  const presentHost = () => {
    const host = window.__ambrelHost;
    return host && typeof host.invoke === "function" ? host : null;
  };

  // Runs `step` with the host's page interface as soon as it is there, for about 5 s at most.
  const withHost = (step, tries = TRIES) => {
    const host = presentHost();
    if (host) step(host);
    else if (tries > 0) setTimeout(() => withHost(step, tries - 1), RETRY_MS);
  };

  // Fire and forget: a command's reply and failure never reach the caller.
  const command = (name, args) =>
    withHost((host) => {
      if (args === undefined) host.invoke(name);
      else host.invoke(name, args);
    });

  // One subscriber's call; a subscriber that throws stops no other.
  const callSafely = (cb, ...value) => {
    try {
      cb(...value);
    } catch (error) {
      console.error(error);
    }
  };
  const deliver = (subscribers, ...value) => {
    for (const cb of [...subscribers]) callSafely(cb, ...value);
  };
  const subscribe = (subscribers, cb) => {
    const entry = (...value) => cb(...value);
    subscribers.add(entry);
    return { entry, unsubscribe: () => void subscribers.delete(entry) };
  };
  // Subscribes and, when a value is known, hands it to the new subscriber at once.
  const subscribeReplaying = (subscribers, cb, known) => {
    const { entry, unsubscribe } = subscribe(subscribers, cb);
    const value = known();
    if (value !== null) callSafely(entry, value);
    return unsubscribe;
  };

  const listeners = new Set();
  let last = null;
  const styleSubscribers = new Set();
  const openSubscribers = new Set();
  const awaySubscribers = new Set();
  const visibilitySubscribers = new Set();
  let visible = null;
  const frontSubscribers = new Set();
  let front = null;
  const linkSubscribers = new Set();
  let heldLinks = [];

  const deliverSnapshot = (snapshot) => {
    last = snapshot;
    deliver(listeners, snapshot);
  };
  const deliverVisibility = (flag) => {
    visible = Boolean(flag);
    deliver(visibilitySubscribers, visible);
  };
  const deliverFront = (flag) => {
    front = Boolean(flag);
    deliver(frontSubscribers, front);
  };

  const takeLinks = (host) =>
    host.invoke("take_links").then((links) => {
      for (const link of links ?? []) {
        if (linkSubscribers.size > 0) deliver(linkSubscribers, link);
        else heldLinks.push(link);
      }
    });

  const setStyle = (value) => {
    if (value !== "tray" && value !== "notch") return;
    if (value === bridge.style) return;
    bridge.style = value;
    deliver(styleSubscribers, value);
  };

  const bridge = {
    platform: "windows",
    style: "__STYLE__",
    // The server the development sign-in used (a JSON text), or null: the page then talks to the build's.
    serverUrl: __SERVER_URL__,
    setStyle: (style) => command("set_style", { style: String(style) }),
    onStyle: (cb) => subscribe(styleSubscribers, cb).unsubscribe,
    setIslandSize: (width, height, shape) =>
      command(
        "set_island_size",
        shape
          ? { width, height, shapeX: shape.x, shapeY: shape.y, shapeWidth: shape.width, shapeHeight: shape.height }
          : { width, height },
      ),
    hideIsland: () => command("hide_island"),
    openWindow: () => command("open_window"),
    closeWindow: () => command("close_window"),
    attention: () => command("attention"),
    onOpen: (cb) => subscribe(openSubscribers, cb).unsubscribe,
    onAway: (cb) => subscribe(awaySubscribers, cb).unsubscribe,
    onSnapshot: (cb) => subscribeReplaying(listeners, cb, () => last),
    onLink: (cb) => {
      const { entry, unsubscribe } = subscribe(linkSubscribers, cb);
      const held = heldLinks;
      heldLinks = [];
      for (const link of held) callSafely(entry, link);
      return unsubscribe;
    },
    openExternal: (url) => command("open_external", { url: String(url) }),
    setTray: (t) => {
      const glow = t?.glow;
      command("set_tray", {
        glow: glow === undefined || glow === null || glow === "" ? null : glow,
        tooltip: String(t?.tooltip),
      });
    },
    onVisibility: (cb) => subscribeReplaying(visibilitySubscribers, cb, () => visible),
    onFront: (cb) => subscribeReplaying(frontSubscribers, cb, () => front),
    log: (msg) => command("log", { msg: String(msg) }),
  };
  window.ambrelDesktop = bridge;

  // The starting values: an event that arrives before a reply wins over it.
  withHost((host) => {
    host.listen("kestrune://snapshot", (event) => deliverSnapshot(event.payload));
    host.invoke("current_snapshot").then((snapshot) => {
      if (snapshot !== null && snapshot !== undefined && last === null) deliverSnapshot(snapshot);
    });
    host.listen("kestrune://links", () => takeLinks(host));
    takeLinks(host);
    host.listen("kestrune://visibility", (event) => deliverVisibility(event.payload));
    host.invoke("window_open").then((open) => {
      if (visible === null) deliverVisibility(open);
    });
    host.listen("kestrune://front", (event) => deliverFront(event.payload));
    host.invoke("window_front").then((inFront) => {
      if (front === null) deliverFront(inFront);
    });
    host.listen("kestrune://style", (event) => setStyle(event.payload));
    host.invoke("get_style").then(setStyle);
    host.listen("kestrune://open", () => deliver(openSubscribers));
    host.listen("kestrune://away", () => deliver(awaySubscribers));
    window.addEventListener("error", (event) => host.invoke("log", { msg: "error: " + event.message }));
  });
})();
