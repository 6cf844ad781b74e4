// The two sheets that open from the buddy list: the leaderboard and Settings.

export { Leaderboard } from "./Leaderboard";
export { Settings } from "./Settings";
