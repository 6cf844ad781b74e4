// A room's bubbles as built before, kept per event and reused while nothing they are built from has changed, so
// building the list again after one new message builds one bubble, not every loaded one.
import type { MatrixEvent } from "matrix-js-sdk";
import type { ChatReaction } from "../reactions";
import { toMessage } from "./events";
import type { ChatMessage, ChatQuote } from "./messages";
import { atRest, RestingRun, undeleted } from "./restingRun";
import { sameValue } from "./unchanged";

/** What a bubble shows beside its own event: its tapbacks, its quote and the friend's read mark. */
export interface Extras {
  reactions?: ChatReaction[];
  reply?: ChatQuote;
  read: boolean;
}

/**
 * Everything `toMessage` reads of an event besides its newest edit. The SDK changes events in place as they go
 * up, come back, decrypt or are deleted, and each of those changes at least one of these.
 */
function inputsOf(event: MatrixEvent): unknown[] {
  return [
    event.status,
    event.getId(),
    event.getTxnId(),
    event.getTs(),
    event.getSender(),
    event.getType(),
    event.getWireContent(),
    event.getOriginalContent(),
    event.getUnsigned().transaction_id,
    event.isRedacted(),
    event.localRedactionEvent(),
    event.isDecryptionFailure(),
    event.isBeingDecrypted(),
  ];
}

const sameInputs = (a: unknown[], b: unknown[]) => a.every((value, i) => value === b[i]);

/** A bubble as built, with what it was built from: the event's inputs (none once it is at rest) and its edit. */
interface Held {
  inputs: unknown[] | null;
  edit: MatrixEvent | undefined;
  editContent: unknown;
  message: ChatMessage | null;
}

function holds(held: Held, event: MatrixEvent, edit: MatrixEvent | undefined): boolean {
  // An edit changes in place only as it decrypts.
  if (edit !== held.edit || edit?.getContent() !== held.editContent) return false;
  return held.inputs ? sameInputs(held.inputs, inputsOf(event)) : event.status === null && undeleted(event);
}

const sameExtras = (a: Extras, b: Extras) =>
  a.read === b.read && sameValue(a.reactions, b.reactions) && sameValue(a.reply, b.reply);

export class BuiltMessages {
  private readonly byEvent = new WeakMap<MatrixEvent, Held>();
  private readonly shown = new WeakMap<ChatMessage, { extras: Extras; message: ChatMessage }>();
  /** The room's leading events at rest, gone over once and not again while they stay so. */
  readonly resting = new RestingRun();

  constructor(private readonly me: string) {}

  /** The event's bubble without its extras, or null when it shows none: the one built before if it still holds. */
  message(event: MatrixEvent, edit: MatrixEvent | undefined): ChatMessage | null {
    const held = this.byEvent.get(event);
    if (held && holds(held, event, edit)) return held.message;
    const message = toMessage(event, this.me, edit);
    this.byEvent.set(event, { inputs: atRest(event) ? null : inputsOf(event), edit, editContent: edit?.getContent(), message });
    return message;
  }

  /** The bubble with its extras: the object given before for the same bubble and equal extras. */
  withExtras(message: ChatMessage, extras: Extras): ChatMessage {
    if (!extras.reactions && !extras.reply && !extras.read) return message;
    const held = this.shown.get(message);
    if (held && sameExtras(held.extras, extras)) return held.message;
    const shown = {
      ...message,
      ...(extras.reply ? { reply: extras.reply } : {}),
      ...(extras.reactions ? { reactions: extras.reactions } : {}),
      ...(extras.read ? { read: true } : {}),
    };
    this.shown.set(message, { extras, message: shown });
    return shown;
  }
}
