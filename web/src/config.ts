// The build-time configuration: the server's address and the build's switches, read once at load.

import { desktopBridge } from "./desktop";

export interface Config {
  /** The server's base URL, without trailing slashes. */
  ksdUrl: string;
  /** Shows the handle-only development sign-in (the server must allow it too). */
  devLogin: boolean;
  /** The browser extension's store listing; while null nothing offers the extension. */
  extensionUrl: string | null;
  /** The product site's base URL, without trailing slashes; while null downloads come from the server. */
  siteUrl: string | null;
}

/** The build settings as the bundler hands them over. */
export interface BuildSettings {
  VITE_KSD_URL?: string;
  VITE_DEV_LOGIN?: string;
  VITE_EXTENSION_URL?: string;
  /** Extra browser-extension ids to try, comma-separated. */
  VITE_EXTENSION_IDS?: string;
  VITE_SITE_URL?: string;
}

/** Where a build without a server address looks: the server on this machine. */
export const LOCAL_KSD_URL = "http://127.0.0.1:8787";

function withoutTrailingSlashes(url: string): string {
  return url.replace(/\/+$/, "");
}

/** An http(s) address without trailing slashes; null for anything else. */
function webAddress(value: unknown): string | null {
  if (typeof value !== "string" || !URL.canParse(value)) return null;
  const { protocol } = new URL(value);
  return protocol === "http:" || protocol === "https:" ? withoutTrailingSlashes(value) : null;
}

/**
 * The build's settings; `shellServer` is the server the desktop shell signed the page in against for this run
 * (its development sign-in's), which the page then talks to instead of the build's. Only an http(s) address
 * counts.
 */
export function readConfig(settings: BuildSettings, shellServer: unknown = null): Config {
  const ksdUrl = withoutTrailingSlashes(settings.VITE_KSD_URL ?? "");
  const siteUrl = withoutTrailingSlashes(settings.VITE_SITE_URL ?? "");
  return {
    ksdUrl: webAddress(shellServer) ?? (ksdUrl || LOCAL_KSD_URL),
    devLogin: settings.VITE_DEV_LOGIN === "1",
    extensionUrl: settings.VITE_EXTENSION_URL || null,
    siteUrl: siteUrl || null,
  };
}

export const config: Config = readConfig(import.meta.env as BuildSettings, desktopBridge()?.serverUrl);
