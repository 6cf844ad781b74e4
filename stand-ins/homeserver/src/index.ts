// The homeserver stand-in's programmatic entry: start a server and reach its test hooks.
export { startHomeserver, type Homeserver, type HomeserverOptions } from "./server";
export type { Failure, Hooks, RecordedRequest, RouteSelector, StoredEventRecord } from "./hooks";
