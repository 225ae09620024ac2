// Where the shell finds the pages' files: exact lookup by path ("/index.html") and the
// content security policy to send with a page.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace bv {

struct Asset {
  std::string bytes;
  std::string mime_type;
};

class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // Paths begin with "/" and are compared exactly; none when the file is not there.
  virtual std::optional<Asset> lookup(std::string_view path) const = 0;
  // The Content-Security-Policy header value for the file at `path`.
  virtual std::string csp(std::string_view path) const = 0;
};

}  // namespace bv
