// Settings' wording that depends on state: the messenger's place, the extension's row, the public domain.

import type { Config } from "../../config";
import type { Layout, State } from "../../store";

export type ShellStyleChoice = "tray" | "notch";

/** The style the radio group marks: it follows the layout the shell confirmed, not the last press. */
export function checkedStyle(layout: Layout): ShellStyleChoice {
  return layout === "island" ? "notch" : "tray";
}

export function messengerNote(layout: Layout): string {
  return layout === "island"
    ? "Ambrel hangs from the top of the screen. Hover it to peek, click it for your friends."
    : "The Ambrel icon by the clock opens your friends. Alerts drop from the top of the screen.";
}

type ExtensionFlags = Pick<State, "extensionConnected" | "extensionViaApp" | "extensionOwn">;

/** The extension row's state when connected, or null when it offers "Add". */
export function extensionStatus(s: ExtensionFlags): string | null {
  if (!s.extensionConnected) return null;
  return s.extensionViaApp ? "On, with the app" : "On";
}

export function extensionNote(s: ExtensionFlags): string {
  if (s.extensionViaApp)
    return "Counts the tokens in your ChatGPT and Claude replies. The Ambrel app on this computer adds them up, even with no Ambrel tab open.";
  if (s.extensionOwn)
    return "Counts the tokens in your ChatGPT and Claude replies in this browser, even with no Ambrel tab open.";
  return "Counts the tokens in your ChatGPT and Claude replies in this browser.";
}

/** The host of the public site, else of the server, for the privacy line. */
export function siteDomain(settings: Pick<Config, "siteUrl" | "ksdUrl">): string {
  const url = settings.siteUrl ?? settings.ksdUrl;
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
}
