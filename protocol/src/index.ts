// Wire records, live frames and constants shared by the web client and the server, and the checks
// both stand-ins make of what arrives.

export * from "./check";
export * from "./recordChecks";
export * from "./score";
export type * from "./records";
export type * from "./http";
export type * from "./frames";
export * from "./incoming";
export * from "./attempts";
export * from "./shutdown";
