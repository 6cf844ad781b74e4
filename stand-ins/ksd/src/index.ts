// The server stand-in's programmatic entry: start it in-process (tests use an ephemeral port).

export { startKsd, type RunningKsd } from "./server";
export type { KsdOptions } from "./options";
export type { Mail } from "./auth/email";
export type { SlackMessage } from "./slack/slack";
