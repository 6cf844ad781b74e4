// What the web view lets the page do: its scripts, the commands it sends, where it may go, what it may use.
#include "platform/linux/page_policy.h"

namespace ambrel::platform::linux_host {

void add_top_frame_script(WebKitUserContentManager* content, const std::string& source) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

std::optional<host::PageCommand> read_page_command(JSCValue* message) {
    if (!jsc_value_is_object(message) || !jsc_value_object_has_property(message, "cmd")) return std::nullopt;
    JSCValue* cmd = jsc_value_object_get_property(message, "cmd");
    std::optional<host::PageCommand> command;
    if (jsc_value_is_string(cmd)) {
        command.emplace();
        gchar* name = jsc_value_to_string(cmd);
        command->name = name;
        g_free(name);
        command->args_json = "{}";
        if (jsc_value_object_has_property(message, "args")) {
            JSCValue* args = jsc_value_object_get_property(message, "args");
            if (jsc_value_is_object(args) && !jsc_value_is_array(args)) {
                gchar* json = jsc_value_to_json(args, 0);
                if (json != nullptr) command->args_json = json;
                g_free(json);
            } else if (!jsc_value_is_undefined(args)) {
                command.reset();
            }
            g_object_unref(args);
        }
    }
    g_object_unref(cmd);
    return command;
}

bool page_may_have(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return true;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        return webkit_user_media_permission_is_for_audio_device(media) &&
               !webkit_user_media_permission_is_for_video_device(media) &&
               !webkit_user_media_permission_is_for_display_device(media);
    }
    return false;
}

}  // namespace ambrel::platform::linux_host
