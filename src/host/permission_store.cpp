/*
 * Turns the profile's JSON text into a nested map of origin, kind and answer text, and back again.
 * A malformed file is rejected as a whole; a good one fills the map, which is then queried and
 * edited in memory until it is written out. Answers stay plain text inside the map and become
 * PermissionAnswer values only when asked for, so a text this code does not know survives a round
 * trip.
 */
#include "host/permission_store.hpp"

#include <nlohmann/json.hpp>

namespace ordavin::host {
namespace {

using nlohmann::json;

constexpr int kVersion = 1;

const char* answer_text(PermissionAnswer answer) { return answer == PermissionAnswer::Allow ? "allow" : "block"; }

}  // namespace

Result<PermissionStore> PermissionStore::parse(std::string_view text) {
  PermissionStore store;
  // Text made only of blanks counts as empty; the JSON parser would refuse it.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return store;
  // With exceptions turned off, bad input yields a discarded value, which the next line tests.
  json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) return Error{"not JSON"};
  if (!root.is_object()) return Error{"not a JSON object"};
  if (!root.contains("version") || root["version"] != kVersion) return Error{"not version 1"};
  if (!root.contains("origins")) return store;
  const json& origins = root["origins"];
  if (!origins.is_object()) return Error{"\"origins\" is not an object"};
  for (const auto& [origin, kinds] : origins.items()) {
    if (!kinds.is_object()) return Error{"the entry of " + origin + " is not an object"};
    for (const auto& [kind, answer] : kinds.items()) {
      if (!answer.is_string()) return Error{"the answer of " + origin + " for " + kind + " is not a string"};
      store.answers_[origin][kind] = answer.get<std::string>();
    }
  }
  return store;
}

std::string PermissionStore::serialize() const {
  json origins = json::object();
  for (const auto& [origin, kinds] : answers_) {
    if (!kinds.empty()) origins[origin] = kinds;
  }
  return json{{"version", kVersion}, {"origins", origins}}.dump(2) + "\n";
}

PermissionAnswer PermissionStore::answer(const std::string& origin, const std::string& kind) const {
  auto found = answers_.find(origin);
  if (found == answers_.end()) return PermissionAnswer::Ask;
  auto entry = found->second.find(kind);
  if (entry == found->second.end()) return PermissionAnswer::Ask;
  if (entry->second == "allow") return PermissionAnswer::Allow;
  if (entry->second == "block") return PermissionAnswer::Block;
  // An unknown text, say "later", reads as Ask but stays in the map.
  return PermissionAnswer::Ask;
}

void PermissionStore::remember(const std::string& origin, const std::string& kind, PermissionAnswer answer) {
  if (answer == PermissionAnswer::Ask) {
    if (auto found = answers_.find(origin); found != answers_.end()) {
      found->second.erase(kind);
      // An origin goes with its last kind, so no empty entries build up.
      if (found->second.empty()) answers_.erase(found);
    }
    return;
  }
  answers_[origin][kind] = answer_text(answer);
}

std::vector<std::string> PermissionStore::origins(const std::string& kind, PermissionAnswer answer) const {
  std::vector<std::string> out;
  for (const auto& [origin, kinds] : answers_) {
    auto entry = kinds.find(kind);
    // Ask needs its own test because answer_text turns it into "block"; without it, a query for
    // Ask would list the blocked origins.
    if (entry != kinds.end() && entry->second == answer_text(answer) && answer != PermissionAnswer::Ask) {
      out.push_back(origin);
    }
  }
  return out;
}

}  // namespace ordavin::host
