// The embedded web client served to the web view from the app's own secure URI scheme.
#include "platform/linux/app_scheme.h"

#include <string>

#include "platform/linux/gtk_host.h"

namespace ambrel::platform::linux_host {

namespace {

// Answers the web view's requests for the app's own pages out of the embedded files.
// register_app_scheme hands WebKit the file table as callback data; for each request serve checks
// the address and looks the path up, and respond builds the answer, for a found file and a 404
// alike. The body's bytes belong to a reference-counted GBytes, so they live until WebKit has
// finished streaming them.
void respond(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::string bytes) {
    const auto size = static_cast<gint64>(bytes.size());
    // The body takes the decompressed bytes as they are: a copy would double the largest file's peak.
    auto* owned = new std::string(std::move(bytes));
    // The pointer is taken after the move into the heap string, because a short string keeps its
    // characters inside the object itself. The callback deletes that string when the last
    // reference to the GBytes goes.
    GBytes* body = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    const std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    // Module scripts and WebAssembly are refused without the type among the headers.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // These drop just the references made here; the request, the response and the stream hold
    // their own for as long as they need them.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto& files = *static_cast<const manifest::EmbeddedFiles*>(data);
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    const std::string origin = std::string(host::kAppOrigin) + "/";
    // The slash closing the origin matters: without it, a longer host name that begins with the
    // app's own would match too.
    if (!uri.starts_with(origin)) {
        respond(request, 404, "text/plain; charset=utf-8", "Not found");
        return;
    }
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/index.html";
    auto file = files.get(path);
    if (!file) {
        respond(request, 404, "text/plain; charset=utf-8", "Not found");
        return;
    }
    respond(request, 200, file->content_type, std::move(file->bytes));
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const manifest::EmbeddedFiles& files) {
    // The callback data is a plain gpointer, hence the const_cast; serve casts it back to const.
    // No destroy function is given, as the table stays the caller's.
    webkit_web_context_register_uri_scheme(context, kAppScheme, serve, const_cast<manifest::EmbeddedFiles*>(&files),
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace ambrel::platform::linux_host
