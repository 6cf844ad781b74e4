// The page's stand-in for vitest: the shared store harness imports `vi` only for fake timers, unused here.

export const vi = new Proxy(
  {},
  {
    get(_target, name) {
      throw new Error(`vi.${String(name)} is not available in the browser harness`);
    },
  },
);
