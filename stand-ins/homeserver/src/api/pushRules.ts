// The server-default push rules a new account starts with.
import type { Json } from "../http/validate";

const rule = (ruleId: string, conditions: Json[], actions: unknown[], enabled = true): Json => ({
  rule_id: ruleId,
  default: true,
  enabled,
  conditions,
  actions,
});

const eventMatch = (key: string, pattern: string): Json => ({ kind: "event_match", key, pattern });
const notify = (sound?: string, highlight?: boolean): unknown[] => [
  "notify",
  ...(sound ? [{ set_tweak: "sound", value: sound }] : []),
  ...(highlight === undefined ? [] : [{ set_tweak: "highlight", value: highlight }]),
];

export function defaultPushRules(userId: string): Json {
  return {
    global: {
      override: [
        rule(".m.rule.master", [], [], false),
        rule(".m.rule.suppress_notices", [eventMatch("content.msgtype", "m.notice")], []),
        rule(
          ".m.rule.invite_for_me",
          [eventMatch("type", "m.room.member"), eventMatch("content.membership", "invite"), eventMatch("state_key", userId)],
          notify("default", false),
        ),
        rule(".m.rule.member_event", [eventMatch("type", "m.room.member")], []),
        rule(
          ".m.rule.is_user_mention",
          [{ kind: "event_property_contains", key: "content.m\\.mentions.user_ids", value: userId }],
          notify("default", true),
        ),
        rule(
          ".m.rule.is_room_mention",
          [
            { kind: "event_property_is", key: "content.m\\.mentions.room", value: true },
            { kind: "sender_notification_permission", key: "room" },
          ],
          notify(undefined, true),
        ),
        rule(".m.rule.tombstone", [eventMatch("type", "m.room.tombstone"), eventMatch("state_key", "")], notify(undefined, true)),
        rule(".m.rule.reaction", [eventMatch("type", "m.reaction")], []),
        rule(".m.rule.room.server_acl", [eventMatch("type", "m.room.server_acl"), eventMatch("state_key", "")], []),
        rule(
          ".m.rule.suppress_edits",
          [{ kind: "event_property_is", key: "content.m\\.relates_to.rel_type", value: "m.replace" }],
          [],
        ),
      ],
      content: [],
      room: [],
      sender: [],
      underride: [
        rule(".m.rule.call", [eventMatch("type", "m.call.invite")], notify("ring", false)),
        rule(
          ".m.rule.encrypted_room_one_to_one",
          [{ kind: "room_member_count", is: "2" }, eventMatch("type", "m.room.encrypted")],
          notify("default", false),
        ),
        rule(
          ".m.rule.room_one_to_one",
          [{ kind: "room_member_count", is: "2" }, eventMatch("type", "m.room.message")],
          notify("default", false),
        ),
        rule(".m.rule.message", [eventMatch("type", "m.room.message")], notify(undefined, false)),
        rule(".m.rule.encrypted", [eventMatch("type", "m.room.encrypted")], notify(undefined, false)),
      ],
    },
  };
}
