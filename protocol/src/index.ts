// Wire records, live frames and constants shared by the web client and the server.

export * from "./check";
export * from "./recordChecks";
export * from "./score";
export type * from "./records";
export type * from "./http";
export type * from "./frames";
