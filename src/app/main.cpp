// Entry point of the tray application.
#include <cstdio>

#include "core/version.hpp"

int main() {
  std::printf("%s %s: the desktop shell is not built yet; exiting.\n", bv::kAppName.data(),
              bv::app_version().data());
  return 0;
}
