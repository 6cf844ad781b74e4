// The link-opener part of the host's page interface, with its click script for outside links.
(() => {
  const host = window.__ambrelHost;
  if (!host || host.opener) return;
  const openUrl = (url) => host.invoke("plugin:opener|open_url", { url: String(url) });
  host.opener = Object.freeze({ openUrl });

  // A primary click, without Meta or Alt and not taken by an earlier handler, on a link that opens a new
  // window ("_blank", or Ctrl or Shift held) to a web, mail or phone address goes to the opener instead.
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event
      .composedPath()
      .find((node) => typeof node.nodeName === "string" && node.nodeName.toUpperCase() === "A");
    if (!link || !link.href) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    event.preventDefault();
    openUrl(url.href).catch((error) => console.error(error));
  });
})();
