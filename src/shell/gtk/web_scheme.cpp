// The scheme handler: "/" is the panel page, every other path is looked up exactly;
// a missing file answers 404. The policy goes out as a response header.
#include "shell/gtk/web_scheme.hpp"

#include <libsoup/soup.h>

namespace bv {
namespace {

// Answers page requests for the application's own URI scheme out of an AssetSource.
// register_asset_scheme gives WebKit a heap-allocated SchemeData, which handle gets back with each
// request; handle turns the path into a lookup and passes the outcome to finish, which builds the
// response. asset_url and is_asset_url make and recognise addresses under the same origin.
struct SchemeData {
  std::shared_ptr<const AssetSource> assets;
};

void finish(WebKitURISchemeRequest* request, int status, std::string body, const std::string& mime,
            const std::string& csp) {
  // The body moves to the heap because WebKit may read the stream after this function returns;
  // GBytes points at its bytes without copying and deletes the string with its last reference.
  auto* holder = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(holder->data(), holder->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); },
                                             holder);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  if (!csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void handle(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = static_cast<SchemeData*>(data)->assets;
  const char* raw = webkit_uri_scheme_request_get_path(request);
  std::string path;
  if (raw) {
    // "/a%20b.js" is looked up as "/a b.js". A malformed escape gives null, which leaves path
    // empty and so leads to the index page.
    char* decoded = g_uri_unescape_string(raw, nullptr);
    if (decoded) {
      path = decoded;
      g_free(decoded);
    }
  }
  if (path.empty() || path == "/") path = "/index.html";
  std::optional<Asset> asset = assets ? assets->lookup(path) : std::nullopt;
  if (!asset) {
    finish(request, 404, "not found", "text/plain", "");
    return;
  }
  // The policy is asked for with the rewritten path, so "/" gets the one for "/index.html".
  finish(request, 200, std::move(asset->bytes), asset->mime_type, assets->csp(path));
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, std::shared_ptr<const AssetSource> assets) {
  std::string scheme(kAssetScheme);
  // WebKit owns data from the registration on and frees it through the callback given there.
  auto* data = new SchemeData{std::move(assets)};
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), handle, data, [](gpointer p) { delete static_cast<SchemeData*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

std::string asset_url(std::string_view page) {
  std::string url(kAssetOrigin);
  if (!page.starts_with('/')) url += '/';
  url += page;
  return url;
}

bool is_asset_url(std::string_view url) {
  std::string origin(kAssetOrigin);
  return url.starts_with(origin) && (url.size() == origin.size() || url[origin.size()] == '/');
}

}  // namespace bv
