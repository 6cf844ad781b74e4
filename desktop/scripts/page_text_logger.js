// A debugging aid: copies the page's visible text to the shell's standard error whenever it changes.
(() => {
  "use strict";

  let logged = "";
  setInterval(() => {
    const body = document.body;
    const text = (body ? body.innerText : "").replace(/\s+/g, " ").trim();
    const host = window.__ambrelHost;
    if (text === logged || !host || typeof host.invoke !== "function") return;
    logged = text;
    host.invoke("log", { msg: "text: " + text });
  }, 1000);
})();
