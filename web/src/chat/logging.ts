// The chat service's Matrix logging: its own client logger, and the SDK's loglevel loggers kept quiet.
import loglevel from "loglevel";
import type { ICreateClientOpts } from "matrix-js-sdk";

type Logger = NonNullable<ICreateClientOpts["logger"]>;

/**
 * The client's logger: only errors unless debugging, every line prefixed with its namespace. The console is
 * looked up at each line, so that whatever wraps it later (a page-text logger) still sees the lines.
 */
export function chatLogger(debug: boolean, prefix = "matrix"): Logger {
  const loud =
    (level: "debug" | "info" | "warn" | "error") =>
    (...msg: unknown[]) =>
      console[level](prefix, ...msg);
  const quiet = () => {};
  return {
    trace: quiet,
    debug: debug ? loud("debug") : quiet,
    info: debug ? loud("info") : quiet,
    warn: debug ? loud("warn") : quiet,
    error: loud("error"),
    getChild: (namespace: string) => chatLogger(debug, `${prefix}:${namespace}`),
  };
}

const SILENCED: ReadonlySet<string> = new Set(["trace", "debug", "info", "log"]);
let quieted = false;

/**
 * Unless debugging, silences trace, debug, info and log on the SDK's loglevel loggers (the root and every
 * one that exists, each rebuilt), letting warnings and errors through; once per page.
 */
export function quietSdkLogs(debug: boolean): void {
  if (debug || quieted) return;
  quieted = true;
  const loggers = [loglevel, ...Object.values(loglevel.getLoggers())];
  for (const logger of loggers) {
    const make = logger.methodFactory;
    logger.methodFactory = (methodName, level, name) => (SILENCED.has(methodName) ? () => {} : make(methodName, level, name));
  }
  // Rebuilding the root rebuilds every logger under it.
  loglevel.rebuild();
}
