// What the chat's composer holds and does: the typed text, the message being answered or edited, and sending.

import { canEdit, canReply, type ChatMessage } from "../../chat/messages";

export interface ComposerState {
  draft: string;
  replyTo: ChatMessage | null;
  editing: ChatMessage | null;
}

/** What is sent: the text, the event it answers, and whether a waiting picture goes with it. */
export interface Outgoing {
  text: string;
  replyTo?: string;
  withPicture: boolean;
}

export interface ComposerActions {
  /**
   * Starts the send; null when it could not start, and the composer keeps what it holds. Otherwise it answers
   * whether the message stays gone: false when it was refused before it showed, and it comes back.
   */
  send(outgoing: Outgoing): Promise<boolean> | null;
  edit(messageId: string, text: string): void;
  /** Every change of the typed text while not editing. */
  typing(text: string): void;
}

const EMPTY: ComposerState = { draft: "", replyTo: null, editing: null };

/**
 * The composer's state, outside the view that draws it, with the subscription a view reads it through. The
 * send starts before the composer clears, so the request is on its way before anything is drawn again.
 */
export class ComposerModel {
  private current: ComposerState = EMPTY;
  /** The text typed before an edit began, given back when it ends. */
  private beforeEdit = "";
  private readonly listeners = new Set<() => void>();

  constructor(private readonly actions: ComposerActions) {}

  readonly getState = (): ComposerState => this.current;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(patch: Partial<ComposerState>): void {
    this.current = { ...this.current, ...patch };
    for (const listener of this.listeners) listener();
  }

  changeDraft(text: string): void {
    this.set({ draft: text });
    if (this.current.editing === null) this.actions.typing(text);
  }

  /** Edits one's own message in the box; false when it can't be edited. */
  startEditing(message: ChatMessage): boolean {
    if (!canEdit(message)) return false;
    if (this.current.editing === null) this.beforeEdit = this.current.draft;
    this.set({ editing: message, draft: message.text, replyTo: null });
    return true;
  }

  endEditing(): void {
    if (this.current.editing === null) return;
    this.set({ editing: null, draft: this.beforeEdit });
  }

  /** Answers a message; false when it can't take a reply. An edit under way ends first. */
  startReply(message: ChatMessage): boolean {
    if (!canReply(message)) return false;
    this.endEditing();
    this.set({ replyTo: message });
    return true;
  }

  cancelReply(): void {
    if (this.current.replyTo !== null) this.set({ replyTo: null });
  }

  /** Another friend's chat: the reply goes and an edit ends; the typed text stays. */
  leave(): void {
    this.endEditing();
    this.cancelReply();
  }

  /** The edit ends once its message is gone from the list or can no longer be edited. */
  follow(messages: readonly ChatMessage[]): void {
    const editing = this.current.editing;
    if (editing === null) return;
    const now = messages.find((m) => m.id === editing.id);
    if (!now || !canEdit(now)) this.endEditing();
  }

  /** The newest of one's own messages that can be edited, for the Up key in an empty box. */
  lastEditable(messages: readonly ChatMessage[]): ChatMessage | undefined {
    return messages.findLast(canEdit);
  }

  /**
   * Saves the edit, or sends the text with the waiting picture when `withPicture`: "sent" tells the view that
   * the picture went too. The box clears only once the send has started; a send refused before it showed gives
   * back its text unless another has been typed since, and its reply unless another is being answered.
   */
  send(withPicture: boolean): "sent" | "edited" | null {
    const { draft, replyTo, editing } = this.current;
    if (editing !== null) {
      if (draft.trim() === "") return null;
      this.endEditing();
      if (draft.trim() !== editing.text.trim()) this.actions.edit(editing.id, draft);
      return "edited";
    }
    if (draft.trim() === "" && !withPicture) return null;
    const sending = this.actions.send({ text: draft, replyTo: replyTo?.eventId, withPicture });
    if (sending === null) return null;
    this.set({ draft: "", replyTo: null });
    void sending.then((taken) => {
      if (taken) return;
      const now = this.current;
      this.set({ draft: now.draft === "" ? draft : now.draft, replyTo: now.replyTo ?? replyTo });
    });
    return "sent";
  }
}
