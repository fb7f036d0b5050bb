#pragma once
// The few operating-system services start-up needs, implemented once per platform
// (os_posix.cpp here, src/win for Windows).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "support/result.hpp"

namespace ordavin::support {

// Fills `out` from the operating system's random source.
Status os_random(std::span<std::uint8_t> out);

// Runs `job` on a new thread with the given stack reservation and name and waits for it without
// a time limit. Fails only when the thread cannot be created, with the system's description.
Status run_on_thread(const std::string& name, std::size_t stack_reserve, std::function<void()> job);

// Names the calling thread for the operating system (best effort).
void set_current_thread_name(const std::string& name);

// The stack reservation of the calling thread in bytes, where the platform tells it; 0 otherwise.
std::size_t current_thread_stack_reserve();

}  // namespace ordavin::support
