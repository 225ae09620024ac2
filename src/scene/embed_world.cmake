# Writes OUT: builtin_world() returning the bytes of IN unchanged.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT} "// Generated from ${IN}; do not edit.\n#include \"scene/bridge.hpp\"\n\n"
  "namespace bv::scene {\nnamespace {\nconst char kWorld[] = {${bytes}0};\n}\n"
  "std::string_view builtin_world() { return {kWorld, sizeof kWorld - 1}; }\n}  // namespace bv::scene\n")
