// The folders the application keeps its files in; tests point them at a temporary root.
#pragma once
#include <filesystem>
#include <memory>

namespace bv {

class PathService {
 public:
  virtual ~PathService() = default;
  // Each is the empty path when it cannot be resolved.
  virtual std::filesystem::path app_data_dir() const = 0;
  virtual std::filesystem::path log_dir() const = 0;
  virtual std::filesystem::path cache_dir() const = 0;
  virtual std::filesystem::path home_dir() const = 0;
  // Files the program ships beside itself (sprite sets among them).
  virtual std::filesystem::path resource_dir() const { return {}; }
};

// The XDG folders of the running user, resolved afresh at each call; resources/ beside
// the program.
std::shared_ptr<PathService> xdg_path_service();

// All under one root: root/data, root/state, root/cache, root/home and root/resources.
std::shared_ptr<PathService> rooted_path_service(std::filesystem::path root);

}  // namespace bv
