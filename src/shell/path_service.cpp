// The two path services: the user's XDG folders, and a fixed root for tests.
#include "shell/path_service.hpp"

#include "core/paths.hpp"

namespace bv {
namespace {

// resources/ beside the running program: the build fills it there, an install ships it
// there, and the updater swaps it together with the program.
std::filesystem::path beside_program() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec || exe.empty() ? std::filesystem::path() : exe.parent_path() / "resources";
}

class XdgPaths final : public PathService {
 public:
  std::filesystem::path app_data_dir() const override { return bv::app_data_dir(); }
  std::filesystem::path log_dir() const override { return bv::log_dir(); }
  std::filesystem::path cache_dir() const override { return bv::cache_dir(); }
  std::filesystem::path home_dir() const override {
    auto home = bv::home_dir();
    return home ? std::filesystem::path(*home) : std::filesystem::path();
  }
  std::filesystem::path resource_dir() const override { return beside_program(); }
};

class RootedPaths final : public PathService {
 public:
  explicit RootedPaths(std::filesystem::path root) : root_(std::move(root)) {}
  std::filesystem::path app_data_dir() const override { return root_ / "data"; }
  std::filesystem::path log_dir() const override { return root_ / "state"; }
  std::filesystem::path cache_dir() const override { return root_ / "cache"; }
  std::filesystem::path home_dir() const override { return root_ / "home"; }
  std::filesystem::path resource_dir() const override { return root_ / "resources"; }

 private:
  std::filesystem::path root_;
};

}  // namespace

std::shared_ptr<PathService> xdg_path_service() { return std::make_shared<XdgPaths>(); }

std::shared_ptr<PathService> rooted_path_service(std::filesystem::path root) {
  return std::make_shared<RootedPaths>(std::move(root));
}

}  // namespace bv
