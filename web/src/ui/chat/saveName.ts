// The name a received picture is saved under: its base name only, whatever the sender put in it.

const SEPARATORS = /[/\\]/;

/** The sender's file name without folders, path separators or leading dots; "image" when nothing is left. */
export function pictureSaveName(name: string): string {
  const parts = name.split(SEPARATORS);
  const base = parts[parts.length - 1].trim().replace(/^\.+/, "").trim();
  return base || "image";
}
