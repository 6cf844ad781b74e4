// The page API scripts in a page: command calls, events, and the opener's click rule.
import { readFileSync } from "node:fs";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const source = (name) => readFileSync(new URL(`./${name}`, import.meta.url), "utf8");

let sent;
let answer;
let consoleErrors;

function installChannel() {
  sent = [];
  answer = () => Promise.resolve("null");
  window.webkit = {
    messageHandlers: {
      ambrelHost: {
        postMessage: (message) => {
          sent.push(message);
          return answer(message);
        },
      },
    },
  };
}

// Each test gets a fresh page: the scripts define a property that cannot be redefined on the same window.
beforeEach(async () => {
  vi.resetModules();
  const { JSDOM, VirtualConsole } = await import("jsdom");
  consoleErrors = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on("error", (error) => consoleErrors.push(error));
  const dom = new JSDOM("<!doctype html><body></body>", { url: "app://localhost/index.html", virtualConsole, runScripts: "outside-only" });
  vi.stubGlobal("window", dom.window);
  vi.stubGlobal("document", dom.window.document);
  installChannel();
});

afterEach(() => vi.unstubAllGlobals());

const evalInPage = (name) => window.eval(source(name));

describe("core page API", () => {
  it("sends a command with its arguments and hands back the parsed reply", async () => {
    evalInPage("core.js");
    answer = () => Promise.resolve('{"a":[1,2]}');
    await expect(window.__ambrelHost.invoke("get_style", { x: 1 })).resolves.toEqual({ a: [1, 2] });
    expect(sent).toEqual([{ cmd: "get_style", args: { x: 1 } }]);
    answer = () => Promise.resolve(undefined);
    await expect(window.__ambrelHost.invoke("hide_island")).resolves.toBeNull();
  });

  it("rejects with the command's error text", async () => {
    evalInPage("core.js");
    answer = () => Promise.reject(new Error("not a web link"));
    await expect(window.__ambrelHost.invoke("open_external", { url: "x" })).rejects.toBe("not a web link");
    answer = () => Promise.reject("refused");
    await expect(window.__ambrelHost.invoke("plugin:window|close")).rejects.toBe("refused");
    delete window.webkit;
    await expect(window.__ambrelHost.invoke("log")).rejects.toMatch(/missing/);
  });

  it("delivers events to the listeners of that name until they unlisten", async () => {
    evalInPage("core.js");
    const host = window.__ambrelHost;
    const got = [];
    const unlisten = await host.listen("kestrune://snapshot", (e) => got.push(e.payload));
    await host.listen("kestrune://style", () => got.push("style"));
    expect(sent[0]).toEqual({ cmd: "plugin:event|listen", args: { event: "kestrune://snapshot", handler: 1 } });
    host.__deliver("kestrune://snapshot", { state: "idle" });
    unlisten();
    host.__deliver("kestrune://snapshot", { state: "burning" });
    expect(got).toEqual([{ state: "idle" }]);
    expect(sent.at(-1).cmd).toBe("plugin:event|unlisten");
  });

  it("keeps calling the other listeners when one throws, and cannot be replaced by the page", async () => {
    evalInPage("core.js");
    const host = window.__ambrelHost;
    const got = [];
    await host.listen("e", () => {
      throw new Error("boom");
    });
    await host.listen("e", (e) => got.push(e.payload));
    host.__deliver("e", 7);
    expect(got).toEqual([7]);
    expect(consoleErrors).toHaveLength(1);
    expect(() => {
      window.__ambrelHost = { invoke() {} };
    }).toThrow(TypeError);
    expect(window.__ambrelHost).toBe(host);
    evalInPage("core.js");
    expect(window.__ambrelHost).toBe(host);
  });

  it("plugin scripts add nothing without the core object", () => {
    for (const name of ["deep_link.js", "opener.js", "updater.js"]) evalInPage(name);
    expect(window.__ambrelHost).toBeUndefined();
  });
});

describe("opener click rule", () => {
  function click(link, init = {}) {
    document.body.innerHTML = "";
    const a = document.createElement("a");
    Object.assign(a, link);
    document.body.append(a);
    const event = new window.MouseEvent("click", { bubbles: true, cancelable: true, composed: true, ...init });
    a.dispatchEvent(event);
    return event.defaultPrevented;
  }

  const cases = [
    ["_blank https link", { href: "https://example.test/a", target: "_blank" }, {}, true],
    ["_blank mailto link", { href: "mailto:a@b.test", target: "_blank" }, {}, true],
    ["Ctrl-click on a same-frame link", { href: "http://example.test/" }, { ctrlKey: true }, true],
    ["Shift-click on a same-frame link", { href: "tel:123" }, { shiftKey: true }, true],
    ["plain same-frame link", { href: "https://example.test/" }, {}, false],
    ["Alt held", { href: "https://example.test/", target: "_blank" }, { altKey: true }, false],
    ["Meta held", { href: "https://example.test/", target: "_blank" }, { metaKey: true }, false],
    ["right button", { href: "https://example.test/", target: "_blank" }, { button: 2 }, false],
    ["file: address", { href: "file:///etc/passwd", target: "_blank" }, {}, false],
    ["javascript: address", { href: "javascript:void 0", target: "_blank" }, {}, false],
  ];

  it.each(cases)("%s", (_name, link, init, taken) => {
    evalInPage("core.js");
    evalInPage("opener.js");
    expect(click(link, init)).toBe(taken);
    const opened = sent.filter((m) => m.cmd === "plugin:opener|open_url");
    expect(opened.length).toBe(taken ? 1 : 0);
    if (taken) expect(opened[0].args.url).toBe(new window.URL(link.href).href);
  });

  it("leaves a click that an earlier handler took alone", () => {
    evalInPage("core.js");
    evalInPage("opener.js");
    document.body.innerHTML = '<a href="https://example.test/" target="_blank"><span>go</span></a>';
    document.querySelector("a").addEventListener("click", (e) => e.preventDefault());
    const event = new window.MouseEvent("click", { bubbles: true, cancelable: true });
    document.querySelector("span").dispatchEvent(event);
    expect(sent.filter((m) => m.cmd === "plugin:opener|open_url")).toEqual([]);
  });

  it("takes a click on an element inside the link", () => {
    evalInPage("core.js");
    evalInPage("opener.js");
    document.body.innerHTML = '<a href="https://example.test/" target="_blank"><span>go</span></a>';
    const event = new window.MouseEvent("click", { bubbles: true, cancelable: true });
    document.querySelector("span").dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  });
});

describe("plugin parts", () => {
  it("app links and updates go through the core's command call", async () => {
    evalInPage("core.js");
    for (const name of ["deep_link.js", "updater.js"]) evalInPage(name);
    const host = window.__ambrelHost;
    await host.deepLink.getCurrent();
    await host.updater.check();
    const got = [];
    await host.deepLink.onOpenUrl((urls) => got.push(urls));
    host.__deliver("deep-link://new-url", ["kestrune://invite/x"]);
    expect(sent.map((m) => m.cmd)).toEqual(["plugin:deep-link|get_current", "plugin:updater|check", "plugin:event|listen"]);
    expect(got).toEqual([["kestrune://invite/x"]]);
  });
});
