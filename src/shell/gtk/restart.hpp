// Restarting the program in place: the session-bus names it holds are given up first,
// and synchronously, so that the new image finds them free; then the image is replaced.
#pragma once
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

namespace bv {

// Releases each of `names` on `bus` (a null bus releases nothing), flushes it, then
// runs `executable` with `args` (args[0] included) in this process. Returns only on
// failure, with its text.
std::string release_names_and_exec(GDBusConnection* bus, const std::vector<std::string>& names,
                                   const std::string& executable, const std::vector<std::string>& args);

}  // namespace bv
