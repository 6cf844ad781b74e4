// Starts the harness server once for every browser test file.

import type { TestProject } from "vitest/node";
import { startHarnessServer } from "./server";

declare module "vitest" {
  export interface ProvidedContext {
    harnessUrl: string;
  }
}

export default async function setup(project: TestProject) {
  const server = await startHarnessServer();
  project.provide("harnessUrl", server.url);
  return () => server.close();
}
