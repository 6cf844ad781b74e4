// The web client's store: AppStore with its state, derived values, dependencies and module functions.

export { AppStore } from "./store";
export type * from "./types";
export type { E2eeState } from "../e2ee";
export type { Moment } from "./moments";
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
