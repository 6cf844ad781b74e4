// Tests of the development sign-in script: when it asks the server, what it sends, and what it stores.
import { expect, it, vi } from "vitest";
import { fakeWindow, runScript, scriptText } from "./fake_page";

interface Sent {
  method: string;
  url: string;
  async: boolean;
  headers: Record<string, string>;
  body: string;
}

/** A page whose synchronous requests get `status` and `body`. */
function signInPage(storage: Record<string, string>, status = 200, body = "{}") {
  const sent: Sent[] = [];
  class FakeRequest {
    status = 0;
    responseText = "";
    private request: Sent = { method: "", url: "", async: true, headers: {}, body: "" };
    open(method: string, url: string, async: boolean) {
      this.request = { ...this.request, method, url, async };
    }
    setRequestHeader(name: string, value: string) {
      this.request.headers[name] = value;
    }
    send(payload: string) {
      sent.push({ ...this.request, body: payload });
      this.status = status;
      this.responseText = body;
    }
  }
  const localStorage = {
    getItem: (key: string) => (key in storage ? storage[key] : null),
    setItem: (key: string, value: string) => void (storage[key] = value),
  };
  // The outer Math, so a test can fix its random numbers.
  return { page: fakeWindow({ localStorage, XMLHttpRequest: FakeRequest, Math }), sent, storage };
}

function run(page: ReturnType<typeof fakeWindow>, server = "http://localhost:8787", handle = "ada") {
  runScript(
    page,
    scriptText("./dev_signin.js", {
      __KS_SERVER_URL__: JSON.stringify(server),
      __KS_DESKTOP_DEV_HANDLE__: JSON.stringify(handle),
    }),
  );
}

const ANSWER = { session: "s1", user: { id: "u1", handle: "ada" }, matrix: { accessToken: "m" }, expires: 5 };

it("signs in with a new device id and saves the sign-in in field order", () => {
  vi.spyOn(Math, "random").mockReturnValue(0.5);
  const { page, sent, storage } = signInPage({ "kestrune.session": "" }, 200, JSON.stringify(ANSWER));
  run(page, "http://127.0.0.1:9/base", 'a"d\\a\n');
  vi.restoreAllMocks();

  expect(sent).toEqual([
    {
      method: "POST",
      url: "http://127.0.0.1:9/base/v1/auth/dev",
      async: false,
      headers: { "Content-Type": "application/json" },
      body: '{"handle":"a\\"d\\\\a\\n","displayName":"a\\"d\\\\a\\n","deviceId":"KSDESKI","deviceName":"Ambrel desktop"}',
    },
  ]);
  expect(storage["kestrune.deviceId"]).toBe("KSDESKI");
  expect(storage["kestrune.session"]).toBe(
    '{"session":"s1","me":{"id":"u1","handle":"ada"},"matrix":{"accessToken":"m"},"deviceId":"KSDESKI"}',
  );
});

it("makes device ids of KSDESK and up to ten characters from A-Z and 0-9", () => {
  for (const random of [0.123456789, 0.999999999999, 0, 1e-7]) {
    vi.spyOn(Math, "random").mockReturnValue(random);
    const { page, sent } = signInPage({}, 500);
    run(page);
    vi.restoreAllMocks();
    const { deviceId } = JSON.parse(sent[0].body) as { deviceId: string };
    expect(deviceId).toMatch(/^KSDESK[A-Z0-9]{0,10}$/);
    expect(deviceId.slice(6)).toBe(random.toString(36).slice(2, 12).toUpperCase());
  }
});

it("sends the stored device id and stores nothing when the server refuses", () => {
  const { page, sent, storage } = signInPage({ "kestrune.deviceId": "KSWEBABCDE12345" }, 401, "{}");
  run(page);
  expect(JSON.parse(sent[0].body).deviceId).toBe("KSWEBABCDE12345");
  expect(storage).toEqual({ "kestrune.deviceId": "KSWEBABCDE12345" });
});

it("asks nothing while a sign-in is saved", () => {
  const { page, sent, storage } = signInPage({ "kestrune.session": '{"session":"old"}' });
  run(page);
  expect(sent).toEqual([]);
  expect(storage).toEqual({ "kestrune.session": '{"session":"old"}' });
});

it("stores nothing when the answer is not JSON", () => {
  const { page, storage } = signInPage({}, 200, "<html>");
  expect(() => run(page)).toThrow();
  expect(storage).toEqual({});
});
