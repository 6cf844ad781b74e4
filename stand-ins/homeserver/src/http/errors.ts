// Matrix error responses: an errcode, a sentence and the HTTP status they travel with.

export class MatrixError extends Error {
  constructor(
    readonly status: number,
    readonly errcode: string,
    message: string,
    readonly extra: Record<string, unknown> = {},
  ) {
    super(message);
  }

  body(): Record<string, unknown> {
    return { errcode: this.errcode, error: this.message, ...this.extra };
  }
}

export const badJson = (message: string): MatrixError => new MatrixError(400, "M_BAD_JSON", message);
export const notJson = (): MatrixError => new MatrixError(400, "M_NOT_JSON", "Content not JSON.");
export const missingParam = (name: string): MatrixError => new MatrixError(400, "M_MISSING_PARAM", `Missing parameter: ${name}`);
export const invalidParam = (message: string): MatrixError => new MatrixError(400, "M_INVALID_PARAM", message);
export const forbidden = (message: string): MatrixError => new MatrixError(403, "M_FORBIDDEN", message);
export const notFound = (message: string): MatrixError => new MatrixError(404, "M_NOT_FOUND", message);
export const unrecognized = (status = 404): MatrixError => new MatrixError(status, "M_UNRECOGNIZED", "Unrecognized request");
export const unknownToken = (): MatrixError =>
  new MatrixError(401, "M_UNKNOWN_TOKEN", "Invalid access token passed.", { soft_logout: false });
export const missingToken = (): MatrixError => new MatrixError(401, "M_MISSING_TOKEN", "Missing access token.");
export const tooLarge = (limit: number): MatrixError =>
  new MatrixError(413, "M_TOO_LARGE", `Request body is larger than ${limit} bytes.`);
