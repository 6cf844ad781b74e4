// Sign-in by e-mail code: six random digits, mailed to an in-memory outbox, good for ten minutes and
// five tries, with a pause before another code for the same address.

import { HttpError, badRequest } from "../http/errors";
import { randomDigits, sameSecret, sha256 } from "../secrets";

export const CODE_TTL_MS = 10 * 60_000;
export const RESEND_AFTER_MS = 30_000;
export const MAX_TRIES = 5;
const OUTBOX_LIMIT = 500;
/** Codes waiting to be entered are held for this many addresses at most; past it the oldest go. */
export const MAX_PENDING_CODES = 10_000;

export interface Mail {
  to: string;
  subject: string;
  text: string;
  at: number;
}

interface PendingCode {
  hash: string;
  sentAt: number;
  tries: number;
}

export class EmailCodes {
  private readonly codes = new Map<string, PendingCode>();
  /** Every mail "sent", oldest first; only the development routes read it. */
  readonly outbox: Mail[] = [];

  constructor(private readonly now: () => number) {}

  /** Mails a new code to the address, unless one went there less than 30 s ago. */
  start(email: string): void {
    const now = this.now();
    const last = this.codes.get(email);
    if (last && now - last.sentAt < RESEND_AFTER_MS) {
      throw new HttpError(429, "slow_down", "Wait a moment before asking for another code.");
    }
    const code = randomDigits(6);
    this.prune(now);
    // Set anew, so that the map stays in the order the codes were sent.
    this.codes.delete(email);
    this.codes.set(email, { hash: sha256(code).toString("hex"), sentAt: now, tries: 0 });
    this.outbox.push({
      to: email,
      subject: `${code} is your Ambrel code`,
      text: `Your Ambrel sign-in code is ${code}. It works for 10 minutes.`,
      at: now,
    });
    if (this.outbox.length > OUTBOX_LIMIT) this.outbox.splice(0, this.outbox.length - OUTBOX_LIMIT);
  }

  private prune(now: number): void {
    for (const [email, pending] of this.codes) {
      if (this.codes.size < MAX_PENDING_CODES && now - pending.sentAt < CODE_TTL_MS) break;
      this.codes.delete(email);
    }
  }

  /**
   * Takes a right code out of use at once, so that two requests cannot both sign in with it, and returns
   * the function that puts it back when the sign-in did not finish (a new account may still have to
   * choose a name). A wrong code counts as a try, and the fifth wrong try ends the code.
   */
  claim(email: string, code: string): () => void {
    const pending = this.codes.get(email);
    if (!pending || this.now() - pending.sentAt >= CODE_TTL_MS || pending.tries >= MAX_TRIES) {
      throw badRequest("code_expired", "That code has expired. Ask for a new one.");
    }
    const digits = code.replace(/\D/g, "");
    if (!sameSecret(sha256(digits).toString("hex"), pending.hash)) {
      pending.tries++;
      throw badRequest("wrong_code", "That code isn't right. Check the email and try again.");
    }
    this.codes.delete(email);
    return () => {
      if (!this.codes.has(email)) this.codes.set(email, pending);
    };
  }
}
