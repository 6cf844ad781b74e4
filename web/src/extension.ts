// Whether this browser can add the browser extension, under which name, and whether the page offers it.

import { config } from "./config";
import { desktopBridge } from "./desktop";

/** The navigator fields read for browser and system detection. */
export interface NavigatorLike {
  userAgent: string;
  /** Client hints, where the browser gives them. */
  userAgentData?: { brands?: ReadonlyArray<{ brand: string }>; mobile?: boolean };
  /** Present in Brave, whatever its value. */
  brave?: unknown;
}

/** User-agent marks of phones and tablets, where the extension cannot be added. */
const MOBILE_MARKS = ["Android", "Mobile", "iPhone", "iPad", "CriOS", "EdgiOS"];

function pageNavigator(): NavigatorLike | undefined {
  return (globalThis as { navigator?: NavigatorLike }).navigator;
}

/**
 * The browser's name as the extension's "Add to" button shows it ("Edge", "Opera", "Brave" or
 * "Chrome"), or null on phones, tablets and browsers that are not Chromium-based.
 */
export function extensionBrowser(nav: NavigatorLike | null | undefined = pageNavigator()): string | null {
  if (!nav) return null;
  const ua = nav.userAgent ?? "";
  const hasBrand = (name: string) => nav.userAgentData?.brands?.some((b) => b.brand === name) ?? false;
  if (nav.userAgentData?.mobile === true || MOBILE_MARKS.some((mark) => ua.includes(mark))) return null;
  if (!hasBrand("Chromium") && !ua.includes("Chrome/")) return null;
  if (hasBrand("Microsoft Edge") || ua.includes("Edg/")) return "Edge";
  if (hasBrand("Opera") || ua.includes("OPR/")) return "Opera";
  if (hasBrand("Brave") || "brave" in nav) return "Brave";
  return "Chrome";
}

/** True only with a store listing configured, outside the desktop shell, in a browser that can add it. */
export function offerExtension(nav: NavigatorLike | null | undefined = pageNavigator()): boolean {
  return config.extensionUrl !== null && desktopBridge() === null && extensionBrowser(nav) !== null;
}
