// The few HTML pages the server shows itself: the stand-in consent steps and refusals.

const escapeHtml = (s: string) =>
  s.replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]!);

export interface ConsentField {
  name: string;
  label: string;
  value: string;
  type?: "text" | "email";
}

/** A consent page with Allow and Cancel that posts the hidden `state` and the fields to `action`. */
export function consentPage(title: string, intro: string, action: string, state: string, fields: ConsentField[]): string {
  const inputs = fields
    .map(
      (f) =>
        `<label>${escapeHtml(f.label)} <input name="${escapeHtml(f.name)}" type="${f.type ?? "text"}" value="${escapeHtml(f.value)}"></label>`,
    )
    .join("\n");
  return page(
    title,
    `<p>${escapeHtml(intro)}</p>
<form method="post" action="${escapeHtml(action)}">
<input type="hidden" name="state" value="${escapeHtml(state)}">
${inputs}
<p><button name="decision" value="allow">Allow</button> <button name="decision" value="deny">Cancel</button></p>
</form>`,
  );
}

export function messagePage(title: string, message: string): string {
  return page(title, `<p>${escapeHtml(message)}</p>`);
}

function page(title: string, body: string): string {
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escapeHtml(title)}</title>
<style>body{font:16px system-ui,sans-serif;max-width:28rem;margin:4rem auto;padding:0 1rem}label{display:block;margin:.75rem 0}input{display:block;width:100%;padding:.4rem}button{padding:.4rem 1rem}</style>
</head><body><h1>${escapeHtml(title)}</h1>
${body}
</body></html>`;
}
