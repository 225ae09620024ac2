// The page side of a window as the command bridge sees it: where events and answers
// go. Each implementation of the shell provides one per window; main thread only.
#pragma once
#include <cstdint>
#include <string_view>

namespace bv {

class WebPage {
 public:
  virtual ~WebPage() = default;
  virtual void deliver_event(std::string_view event, std::string_view payload_json) = 0;
  virtual void deliver_answer(std::uint64_t call_id, bool ok, std::string_view value_json) = 0;
};

}  // namespace bv
