// Invite codes: read a code out of a bare code, an invite link, the page's invite path or an app link.

const INVITE_CODE = /^[a-z0-9]{6,16}$/;

/** The invite code in `text`, or null when there is none. */
export function parseInviteCode(text: string): string | null {
  let rest = text.trim();
  if (rest === "") return null;
  const cut = rest.search(/[?#]/);
  if (cut >= 0) rest = rest.slice(0, cut);
  rest = rest.replace(/\/+$/, "");
  const code = rest.slice(rest.lastIndexOf("/") + 1).trim();
  return INVITE_CODE.test(code) ? code : null;
}
