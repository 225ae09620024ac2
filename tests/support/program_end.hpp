// Work for the end of a test program. The program ends with _Exit, so it runs no static
// destructors and no atexit handlers; what is given here runs after the last test, in the
// reverse order of registration, also when the program only lists its tests.
#pragma once
#include <functional>

namespace bv::testing {

// May be called during static initialisation.
void at_program_end(std::function<void()> work);

}  // namespace bv::testing
