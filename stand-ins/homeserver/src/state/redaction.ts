// The redaction algorithm of room versions 6 to 10: which content keys survive a redaction.
import type { Json } from "../http/validate";

const KEPT_CONTENT: Record<string, string[]> = {
  "m.room.member": ["membership", "join_authorised_via_users_server"],
  "m.room.create": ["creator"],
  "m.room.join_rules": ["join_rule", "allow"],
  "m.room.power_levels": ["ban", "events", "events_default", "kick", "redact", "state_default", "users", "users_default"],
  "m.room.history_visibility": ["history_visibility"],
};

export function redactContent(type: string, content: Json): Json {
  const kept: Json = {};
  for (const key of KEPT_CONTENT[type] ?? []) {
    if (key in content) kept[key] = content[key];
  }
  return kept;
}
