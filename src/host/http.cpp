/*
 * Scans the request's headers in order; the returned pointer is good only while that list stays
 * unchanged.
 */
#include "host/http.hpp"

namespace ordavin::host {

const std::string* HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (ascii_iequals(key, name)) return &value;
  }
  return nullptr;
}

}  // namespace ordavin::host
