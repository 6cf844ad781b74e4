// The web client's store: AppStore with its state, derived values, dependencies and module functions.
//
// Layers, each importing only those above it (`npm run cycles` checks that no import goes round):
// 1. Base: `types`, `constants`, `timers`, `helpers`, `records`, `state`, `derive`, `sessionScope`, `core`.
//    The state record and its first values, the core that holds it, and the scope of one sign-in.
// 2. Shared operations: `operations` (setMode, showLive, upsert, playSend, the standings check's timer) and
//    `signOut`. What they must run of a feature (the island at rest, the standings check) the store hands
//    in as the core's `hooks`.
// 3. Features, one group of operations each, calling each other rarely: `lessons`, `modes`, `moments`,
//    `messaging`, `voiceNotes`, `chatEvents`, `frames`, `standings`, `leaderboard`, `notHereYet`, `keys`,
//    `recovery`, `profile`, `friends`, `settings`, `slack`, `invites`, `signIn`, `onboarding`,
//    `extensionOffer`, `escape` (one key over several features), `session` (a session's start), `launch` (the
//    page's life).
// 4. `store`: `AppStore`, the face the views see, one method per operation; this file, what they may import.
// Read them in that order. Names used throughout: `c` is the core (`StoreCore`), `s` a state record, and
// `c.session` the signed-in session's scope; `const inSession = c.guard()` before an await, and
// `inSession()` after it, drops an answer that comes back to a later session or after sign-out.

export { AppStore } from "./store";
export type * from "./types";
export type { E2eeState } from "../e2ee";
export type { Moment } from "./operations";
export type { ReportForm } from "./friends";
export {
  BURN_ALERT_COOLDOWN_MS,
  EXTENSION_ASK_MS,
  EXTENSION_ASKED,
  LESSON_GLOWS,
  ONLINE_QUIET_AFTER_HELLO_MS,
  PHONE_WIDTH,
  RACE_CARDS,
  VOICE_KEY_LABEL,
  VOICE_REPLY_WINDOW_MS,
} from "./constants";
export { derive } from "./derive";
export { friendFrom, bucketsFrom } from "./records";
export {
  availabilityOf,
  cutText,
  desktopPointer,
  deviceLabel,
  errorText,
  inviteOffer,
  inviteOfferName,
  inWindow,
  readListHeight,
  saveBlob,
} from "./helpers";
export { cameOnline, shouldAnnounceBurn, shouldAnnounceOnline } from "./standings";
