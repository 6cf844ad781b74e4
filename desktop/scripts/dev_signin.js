// Development builds: signs in against the server with a handle alone, before the web client starts.
(() => {
  "use strict";

  const SERVER = __KS_SERVER_URL__;
  const HANDLE = __KS_DESKTOP_DEV_HANDLE__;

  if (localStorage.getItem("kestrune.session")) return;
  const stored = localStorage.getItem("kestrune.deviceId");
  const deviceId =
    stored ||
    "KSDESK" +
      Math.random()
        .toString(36)
        .slice(2, 12)
        .toUpperCase()
        .replace(/[^A-Z0-9]/g, "X");

  // Synchronous, so the web client starts only after it.
  const request = new XMLHttpRequest();
  request.open("POST", SERVER + "/v1/auth/dev", false);
  request.setRequestHeader("Content-Type", "application/json");
  request.send(JSON.stringify({ handle: HANDLE, displayName: HANDLE, deviceId, deviceName: "Ambrel desktop" }));
  if (request.status !== 200) return;

  const answer = JSON.parse(request.responseText);
  localStorage.setItem("kestrune.deviceId", deviceId);
  localStorage.setItem(
    "kestrune.session",
    JSON.stringify({ session: answer.session, me: answer.user, matrix: answer.matrix, deviceId }),
  );
})();
