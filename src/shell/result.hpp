// Result types of shell operations: success or the platform's error text.
#pragma once
#include <expected>
#include <string>

namespace bv {

using ShellResult = std::expected<void, std::string>;
template <class T>
using ShellValue = std::expected<T, std::string>;

}  // namespace bv
