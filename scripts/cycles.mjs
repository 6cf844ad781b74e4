// Fails on import cycles: none among the web client's modules at run time, none at all inside its store.

import madge from "madge";

const web = new URL("../web/", import.meta.url).pathname;
const common = { baseDir: web, fileExtensions: ["ts", "tsx"], tsConfig: web + "tsconfig.json" };

const checks = [
  {
    what: "web/src (imports that run)",
    root: web + "src",
    config: { ...common, detectiveOptions: { ts: { skipTypeImports: true }, tsx: { skipTypeImports: true } } },
  },
  {
    // Type imports count here too: the store's modules read in one order, base first.
    what: "web/src/store (every import)",
    root: web + "src/store",
    config: { ...common, excludeRegExp: [/^(?!src\/store\/)/] },
  },
];

let failed = false;
for (const { what, root, config } of checks) {
  const graph = await madge(root, config);
  const cycles = graph.circular();
  for (const cycle of cycles) console.error(`import cycle in ${what}: ${cycle.join(" > ")}`);
  failed ||= cycles.length > 0;
}
process.exit(failed ? 1 : 0);
