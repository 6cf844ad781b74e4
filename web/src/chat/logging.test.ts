import loglevel from "loglevel";
// The SDK installs its own method factory on loading; the quieting wraps it.
import "matrix-js-sdk";
import { afterEach, describe, expect, it, vi } from "vitest";
import { chatLogger, quietSdkLogs } from "./logging";

afterEach(() => {
  vi.restoreAllMocks();
});

function spyConsole() {
  return {
    debug: vi.spyOn(console, "debug").mockImplementation(() => {}),
    info: vi.spyOn(console, "info").mockImplementation(() => {}),
    warn: vi.spyOn(console, "warn").mockImplementation(() => {}),
    error: vi.spyOn(console, "error").mockImplementation(() => {}),
    log: vi.spyOn(console, "log").mockImplementation(() => {}),
    trace: vi.spyOn(console, "trace").mockImplementation(() => {}),
  };
}

describe("chatLogger", () => {
  it("writes only errors unless debugging, prefixed, to the console of the moment", () => {
    const logger = chatLogger(false);
    const out = spyConsole();
    logger.trace("t");
    logger.debug("d");
    logger.info("i");
    logger.warn("w");
    logger.error("e", 1);
    expect(out.debug).not.toHaveBeenCalled();
    expect(out.info).not.toHaveBeenCalled();
    expect(out.warn).not.toHaveBeenCalled();
    expect(out.error).toHaveBeenCalledWith("matrix", "e", 1);
  });

  it("lets everything but trace through when debugging, children prefixed with their namespace", () => {
    const out = spyConsole();
    const child = chatLogger(true).getChild("crypto").getChild("olm");
    child.trace("t");
    child.debug("d");
    child.warn("w");
    expect(out.trace).not.toHaveBeenCalled();
    expect(out.debug).toHaveBeenCalledWith("matrix:crypto:olm", "d");
    expect(out.warn).toHaveBeenCalledWith("matrix:crypto:olm", "w");
  });
});

describe("quietSdkLogs", () => {
  it("changes nothing when debugging, else silences the chatty levels of every logger once", () => {
    const existing = loglevel.getLogger("quiet-test-existing");
    existing.setLevel("trace");
    quietSdkLogs(true);
    let out = spyConsole();
    existing.debug("still loud");
    expect(out.debug).toHaveBeenCalledTimes(1);
    vi.restoreAllMocks();

    quietSdkLogs(false);
    quietSdkLogs(false);
    out = spyConsole();
    const sdk = loglevel.getLogger("matrix");
    for (const logger of [sdk, existing]) {
      logger.trace("t");
      logger.debug("d");
      logger.info("i");
      logger.log("l");
      logger.warn("w");
      logger.error("e");
    }
    expect(out.trace).not.toHaveBeenCalled();
    expect(out.debug).not.toHaveBeenCalled();
    expect(out.info).not.toHaveBeenCalled();
    expect(out.log).not.toHaveBeenCalled();
    expect(out.warn).toHaveBeenCalledTimes(2);
    expect(out.error).toHaveBeenCalledTimes(2);
  });
});
