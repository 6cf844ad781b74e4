// The chat module: the Matrix chat service and the rules the views and the store apply to its bubbles.
export { ChatService, type ChatEvents, type ChatOptions } from "./service";
export type { ImageInfo, Upload } from "./sending";
export {
  canDelete,
  canEdit,
  canReply,
  type ChatImage,
  type ChatKind,
  type ChatMessage,
  type ChatQuote,
  type ChatVoice,
  deletedLine,
  NUDGE_BODY,
  NUDGE_TYPE,
  quoteText,
  replyCaption,
  unreadFromThem,
} from "./messages";
export {
  imageFromContent,
  isNudge,
  latestEdits,
  stripReplyFallback,
  toMessage,
  toReaction,
  unreadCount,
  voiceFromContent,
  WAVE_MAX,
} from "./events";
export { quietSdkLogs } from "./logging";
export { cryptoPrefix } from "./crypto";
export { NO_ENCRYPTION, STILL_CONNECTING } from "./ready";
export {
  collectReactions,
  type ChatReaction,
  describeReactions,
  type IncomingReaction,
  MORE_EMOJI,
  QUOTE_MAX,
  reactedLine,
  type ReactionEvent,
  sameEmoji,
  tapback,
  TAPBACKS,
} from "../reactions";
export { deliveredPoint, deliveredUpTo, furthest, readByThemUpTo, receipt, type Receipt } from "../receipts";
export { IMAGE_TEXT } from "../media";
