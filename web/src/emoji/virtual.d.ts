// The generated emoji table, made at build time from the pinned data set.
declare module "virtual:emoji-table" {
  export const EMOJI_DATA: string;
}
