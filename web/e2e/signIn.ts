// Signing a person in on the built page, and finding a friend's row, for the tests of real pages.

import type { Page } from "playwright-core";

/** Chat, sync and the live channel's news take seconds on a loaded machine. */
export const LONG = { timeout: 60_000 };

export async function devSignIn(page: Page, handle: string, name: string): Promise<void> {
  await page.getByLabel("Dev handle", { exact: true }).fill(handle);
  await page.getByLabel("Display name", { exact: true }).fill(name);
  await page.getByRole("button", { name: "Sign in with dev handle" }).click();
}

/**
 * Signs in for the first time and presses through the race cards; `signedIn` runs as soon as the sign-in was
 * asked for. The chat makes a recovery key and shows it once, over whichever first-run step is up when the key is
 * ready (seconds later on a loaded machine); it is saved first, so that it cannot step in front of a later press.
 */
export async function firstSignIn(page: Page, handle: string, name: string, signedIn?: () => void): Promise<void> {
  await devSignIn(page, handle, name);
  signedIn?.();
  await page.getByRole("heading", { name: "Save your recovery key" }).waitFor(LONG);
  await page.getByRole("button", { name: "I've saved it" }).click();
  await page.getByRole("button", { name: "Next" }).click();
  await page.getByRole("button", { name: "Got it" }).click();
}

/** A friend's row in the list, by the start of its label. */
export const rowOf = (page: Page, name: string) => page.getByRole("button", { name: new RegExp(`^Open chat with ${name}`) });
