// A fetch stand-in that records each request and answers with whatever the test's responder returns.

export interface SentRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  /** The body as sent, or undefined when none was. */
  body: string | undefined;
}

export type Responder = (request: SentRequest) => Response | Promise<Response>;

/** JSON text as a response with the given status. */
export function jsonResponse(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { "Content-Type": "application/json" },
  });
}

export function fakeFetch(respond: Responder = () => jsonResponse({})): {
  fetch: (url: string, init: RequestInit) => Promise<Response>;
  requests: SentRequest[];
} {
  const requests: SentRequest[] = [];
  return {
    requests,
    fetch: async (url, init) => {
      const request: SentRequest = {
        url,
        method: init.method ?? "GET",
        headers: { ...(init.headers as Record<string, string> | undefined) },
        body: typeof init.body === "string" ? init.body : undefined,
      };
      requests.push(request);
      return respond(request);
    },
  };
}
