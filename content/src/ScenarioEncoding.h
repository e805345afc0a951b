// A scenario source encoded as the game's binary ".scn" file: the generator writes the scenarios with it,
// and tests write variants of them.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace content {

// The ".scn" bytes of a scenario source; ship types are checked against the sources in shipsFolder. Throws
// std::runtime_error naming the field that is missing or out of range.
std::string encodeScenario(const nlohmann::json& scenario, const std::string& shipsFolder);

} // namespace content
