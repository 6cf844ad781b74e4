// The host's test page: reports what it sees through "log" and carries out the app links it is handed
// ("kestrune://do/<command>?<json arguments>"), so that a test drives the page from outside with launches.
const host = window.__ambrelHost;
const bridge = window.ambrelDesktop;
const log = (msg) => host.invoke("log", { msg: String(msg) });

const perform = async (link) => {
  const url = new URL(link);
  // "kestrune://paint?<colour>": the badge takes the colour, for a test to see the page draw.
  if (url.host === "paint") return (document.getElementById("badge").style.background = decodeURIComponent(url.search.slice(1)));
  if (url.host !== "do") return log(`link ${link}`);
  const command = url.pathname.slice(1);
  const args = url.search ? JSON.parse(decodeURIComponent(url.search.slice(1))) : undefined;
  try {
    const reply = await host.invoke(command, args);
    await log(`did ${command} ${JSON.stringify(reply)}`);
  } catch (error) {
    await log(`failed ${command} ${error}`);
  }
};

let snapshots = 0;
bridge.onSnapshot((snapshot) => {
  if (snapshots++ === 0) log(`bridge snapshot ${snapshot.state}`);
});
const wasm = typeof WebAssembly === "object" && WebAssembly.validate(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]));
await log(`page ready ${location.href} secure=${window.isSecureContext} crypto=${!!crypto.subtle} wasm=${wasm}`);
await log(`style ${await host.invoke("get_style")}`);
bridge.onStyle((style) => log(`style event ${style}`));
// The shell's events in the order they come, for the tests that care about it.
for (const name of ["kestrune://links", "kestrune://visibility", "kestrune://open"]) {
  host.listen(name, ({ payload }) => log(`event ${name} ${JSON.stringify(payload)}`)).catch((error) => log(`no ${name}: ${error}`));
}
bridge.onLink((link) => perform(link));
