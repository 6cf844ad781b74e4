// What a bubble offers: whether it takes tapbacks, and the line a nudge shows.

import type { ChatMessage } from "../../chat/messages";

/** A text, picture or voice note that has neither failed nor is still on its way. */
export function takesTapbacks(m: ChatMessage): boolean {
  return (m.kind === "text" || m.kind === "image" || m.kind === "voice") && !m.pending && !m.failed;
}

export function nudgeLine(own: boolean, friend: string): string {
  return own ? `You nudged ${friend}` : `${friend} nudged you`;
}
