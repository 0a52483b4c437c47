/*
 * Answers requests for the page's URI scheme from the embedded asset table and attaches the page's
 * security policy to each response, error replies included. The table passed at registration comes
 * back as the callback's user data.
 */
#include "desktop/shell/assets/asset_scheme.hpp"

#include <memory>

#include "backend/glib/glib_handles.hpp"

namespace corvane::shell {
namespace {

using soup_headers_handle = handle<SoupMessageHeaders, soup_message_headers_unref>;

void answer(WebKitURISchemeRequest* request, gpointer data) {
    const auto* assets = static_cast<const AssetTable*>(data);
    auto reply = serve_asset(*assets, webkit_uri_scheme_request_get_path(request));
    // The string gets a heap address of its own, so handing over the unique_ptr leaves its
    // characters where they are and `start` stays valid.
    auto body = std::make_unique<std::string>(std::move(reply.body));
    const auto* start = body->data();
    auto length = body->size();
    // Pointer and length were read beforehand because arguments are evaluated in no fixed order,
    // and the move could otherwise empty `body` first.
    g_bytes_ptr bytes(g_bytes_new_with_free_func(start, length, free_user_data<std::string>, user_data(std::move(body))));
    auto stream = gobject_ptr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = gobject_ptr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(reply.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), reply.mime_type.c_str());
    soup_headers_handle headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    soup_message_headers_append(headers.get(), "Content-Security-Policy", kPagePolicy);
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release_ownership());  // takes them over
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

// The scheme is marked secure and CORS-enabled in the context's security manager, so WebKit treats
// the page as a secure origin.
void register_asset_scheme(WebKitWebContext* context, AssetTable assets) {
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
    webkit_web_context_register_uri_scheme(context, kPageScheme, answer,
                                           user_data(std::make_unique<AssetTable>(assets)),
                                           free_user_data<AssetTable>);
}

}  // namespace corvane::shell
