// The one error type every handler throws: an HTTP status with the short code the client acts on.

import { CheckError } from "@ambrel/protocol";

export class HttpError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
  ) {
    super(message);
  }

  /** A request's JSON that failed its check is a 400 with the check's code; anything else stays as it is. */
  static from(error: unknown): unknown {
    return error instanceof CheckError ? new HttpError(400, error.code, error.message) : error;
  }
}

export const badRequest = (code: string, message: string) => new HttpError(400, code, message);
export const notFound = (code: string, message: string) => new HttpError(404, code, message);
export const conflict = (code: string, message: string) => new HttpError(409, code, message);
export const unauthorized = () => new HttpError(401, "unauthorized", "Sign in again.");
