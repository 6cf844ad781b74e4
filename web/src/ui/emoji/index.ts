// The emoji views: the picker, the message box's composer and the one-emoji choice.

export { EmojiPicker, type EmojiPickerProps } from "./EmojiPicker";
export { useEmojiComposer, type EmojiComposer } from "./useEmojiComposer";
export { useEmojiChoice, type EmojiChoice, type EmojiChoiceOptions } from "./useEmojiChoice";
