// Tests of the page-text logger: one log line per change of the page's visible text, once the host is there.
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { FakeHost, fakeWindow, runScript, scriptText } from "./fake_page";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

it("logs the text each time it changes, white space folded, and nothing while it is empty or unchanged", () => {
  const document: { body: { innerText: string } | null } = { body: null };
  const page = fakeWindow({ document });
  runScript(page, scriptText("./page_text_logger.js"));
  const host = new FakeHost();
  const logged = () => host.calls("log").map((c) => c.args);

  vi.advanceTimersByTime(1000);
  page.__ambrelHost = host;
  document.body = { innerText: "  \n " };
  vi.advanceTimersByTime(1000);
  expect(logged()).toEqual([]);

  document.body.innerText = "  Ambrel\n\n  Sign\tin \u00a0 ";
  vi.advanceTimersByTime(3000);
  expect(logged()).toEqual([{ msg: "text: Ambrel Sign in" }]);

  document.body.innerText = "Ambrel Sign in";
  vi.advanceTimersByTime(1000);
  document.body.innerText = "Friends";
  vi.advanceTimersByTime(1000);
  document.body.innerText = "Ambrel Sign in";
  vi.advanceTimersByTime(1000);
  expect(logged()).toEqual([{ msg: "text: Ambrel Sign in" }, { msg: "text: Friends" }, { msg: "text: Ambrel Sign in" }]);
});

it("keeps a text seen before the host came, and logs it once the host is there", () => {
  const page = fakeWindow({ document: { body: { innerText: "Loading" } } });
  runScript(page, scriptText("./page_text_logger.js"));
  vi.advanceTimersByTime(2000);
  const host = new FakeHost();
  page.__ambrelHost = host;
  vi.advanceTimersByTime(1000);
  expect(host.calls("log").map((c) => c.args)).toEqual([{ msg: "text: Loading" }]);
});
