/*
 * Limits request-body bytes per request and across all requests through one shared atomic counter.
 */
#include "bridge/request_budget.hpp"

namespace ordavin::bridge {

Status RequestBudget::Hold::add(std::size_t bytes) {
  RequestBudget& budget = *budget_;
  // Subtracting avoids the overflow that held_ + bytes could cause.
  if (bytes > budget.per_request_ - held_) {
    return Error{"the request body is larger than " + std::to_string(budget.per_request_) + " bytes"};
  }
  std::size_t current = budget.in_flight_.load();
  // A failed exchange reloads current, so the limit is checked again against the new total.
  do {
    if (bytes > budget.in_flight_limit_ - current) {
      return Error{"the command endpoint is busy: more than " + std::to_string(budget.in_flight_limit_) +
                   " bytes of request bodies are being read"};
    }
  } while (!budget.in_flight_.compare_exchange_weak(current, current + bytes));
  held_ += bytes;
  return {};
}

void RequestBudget::Hold::release() {
  if (held_ == 0) return;
  budget_->in_flight_.fetch_sub(held_);
  // Zeroed so that a second release gives nothing back twice.
  held_ = 0;
}

}  // namespace ordavin::bridge
