/*
 * Connects the page's URI scheme to the embedded asset table: registration gives WebKit a heap
 * copy of the table, and each request is then answered from it through an in-memory stream.
 */
#include "desktop/shell/asset_scheme.hpp"

#include <memory>

#include "desktop/shell/glib_handles.hpp"

namespace corvane::shell {
namespace {

void answer(WebKitURISchemeRequest* request, gpointer data) {
    const auto* assets = static_cast<const AssetTable*>(data);
    auto reply = serve_asset(*assets, webkit_uri_scheme_request_get_path(request));
    // The length is read before the body is moved away, since the moved-from string no longer has
    // a dependable size.
    auto size = static_cast<gint64>(reply.body.size());
    // The string lives on the heap because WebKit may read the stream after this function returns;
    // the GBytes deletes it with its last reference.
    auto* body = new std::string(std::move(reply.body));
    g_bytes_ptr bytes(g_bytes_new_with_free_func(body->data(), body->size(),
                                                 [](gpointer text) { delete static_cast<std::string*>(text); },
                                                 body));
    auto stream = gobject_ptr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = gobject_ptr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(reply.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), reply.mime_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, AssetTable assets) {
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
    // Copies only the span, not the assets, so the table's storage must outlive the context.
    webkit_web_context_register_uri_scheme(context, kPageScheme, answer, new AssetTable(assets),
                                           [](gpointer data) { delete static_cast<AssetTable*>(data); });
}

}  // namespace corvane::shell
