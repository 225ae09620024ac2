// The tools' wake arguments and the model choices: Codex's fallback model from its
// listing (or built-in names), Antigravity's cheapest model per target.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wake/vocab.hpp"

namespace bv {

std::vector<std::string> claude_wake_args();
// Ten texts; with a model twelve ("exec", "-m", model, ...).
std::vector<std::string> codex_wake_args(std::optional<std::string_view> model = std::nullopt);
std::vector<std::string> codex_list_args();
std::vector<std::string> agy_wake_args(std::string_view model);

inline constexpr std::string_view kCodexBuiltInModels[] = {
    "gpt-5.6-luna", "gpt-6-luna", "gpt-6.1-terra", "gpt-5.6-terra", "gpt-6.1-sol"};

bool valid_model_slug(std::string_view slug);
std::vector<std::string> read_codex_models(std::string_view text);
std::vector<uint32_t> model_version_numbers(std::string_view name);
bool model_preference_less(std::string_view a, std::string_view b);
std::optional<std::string> pick_codex_fallback_model(const std::vector<std::string>& models,
                                                     std::optional<std::string_view> rejected);

std::vector<std::string> parse_agy_models(std::string_view text);
std::string pick_antigravity_model(WakeTarget target, const std::vector<std::string>& models);

}  // namespace bv
