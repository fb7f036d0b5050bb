#pragma once
// How much of the command endpoint's request bodies the host holds while it reads them. A page
// chooses both the size of a body and how many requests it keeps in flight, so each body and all
// bodies being read at once are capped; a request over either cap is answered with an error and
// the rest of its body is not read.
#include <atomic>
#include <cstddef>
#include <string>

#include "support/result.hpp"

namespace ordavin::bridge {

inline constexpr std::size_t kMaxRequestBody = std::size_t{64} << 20;
inline constexpr std::size_t kMaxBufferedBodies = std::size_t{256} << 20;

class RequestBudget {
 public:
  explicit RequestBudget(std::size_t per_request = kMaxRequestBody, std::size_t in_flight = kMaxBufferedBodies)
      : per_request_(per_request), in_flight_limit_(in_flight) {}
  RequestBudget(const RequestBudget&) = delete;
  RequestBudget& operator=(const RequestBudget&) = delete;

  // The bytes one request holds; given back when it is destroyed. Any thread.
  class Hold {
   public:
    explicit Hold(RequestBudget& budget) : budget_(&budget) {}
    Hold(Hold&& other) noexcept : budget_(other.budget_), held_(other.held_) { other.held_ = 0; }
    Hold& operator=(Hold&&) = delete;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { release(); }

    // Takes `bytes` more, or fails with the text the page receives (and takes nothing).
    Status add(std::size_t bytes);
    // Gives everything back now.
    void release();
    [[nodiscard]] std::size_t held() const { return held_; }

   private:
    RequestBudget* budget_;
    std::size_t held_ = 0;
  };

  Hold open() { return Hold(*this); }
  [[nodiscard]] std::size_t in_flight() const { return in_flight_.load(); }

 private:
  const std::size_t per_request_;
  const std::size_t in_flight_limit_;
  std::atomic<std::size_t> in_flight_{0};
};

}  // namespace ordavin::bridge
