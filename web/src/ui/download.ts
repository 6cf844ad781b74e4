// The link to the desktop program's download for the computer the page runs on.

import { config, type Config } from "../config";
import type { NavigatorLike } from "../extension";

export interface AppDownload {
  label: string;
  href: string;
}

/** What is read of the page's navigator. */
export type DownloadNavigator = NavigatorLike & { maxTouchPoints?: number };

const PHONE_MARKS = ["Android", "Mobile", "iPhone", "iPad"];

function pageNavigator(): DownloadNavigator | undefined {
  return (globalThis as { navigator?: DownloadNavigator }).navigator;
}

/** "mac", "windows", or null on phones, tablets and every other system. */
export function computerOs(nav: DownloadNavigator | null | undefined = pageNavigator()): "mac" | "windows" | null {
  if (!nav) return null;
  const ua = nav.userAgent ?? "";
  if (nav.userAgentData?.mobile === true || PHONE_MARKS.some((mark) => ua.includes(mark))) return null;
  // An iPad asking for the desktop site calls itself a Mac; only its touch points tell.
  if (ua.includes("Macintosh")) return (nav.maxTouchPoints ?? 0) > 1 ? null : "mac";
  if (ua.includes("Windows")) return "windows";
  return null;
}

export function appDownload(
  nav: DownloadNavigator | null | undefined = pageNavigator(),
  settings: Pick<Config, "siteUrl" | "ksdUrl"> = config,
): AppDownload {
  const os = computerOs(nav);
  const site = settings.siteUrl;
  const server = settings.ksdUrl;
  switch (os) {
    case "mac":
      return { label: "Get Ambrel for Mac", href: site ? `${site}/install?downloading=mac` : `${server}/download` };
    case "windows":
      return {
        label: "Get Ambrel for Windows",
        href: site ? `${site}/install?downloading=windows` : `${server}/download/windows`,
      };
    case null:
      return { label: "Get it on your Mac or PC", href: site ? `${site}/install` : `${server}/download` };
  }
}
