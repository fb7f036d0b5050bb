// The start-up services of support/os.hpp on Windows.
#include "support/os.hpp"

#include "win/win32.hpp"

#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace ordavin::support {

using host::win::export_as;
using host::win::system_export;

namespace {
// ProcessPrng (Windows 10 and later) never fails and needs no handle; older systems and wine
// lack it, and there BCryptGenRandom with the system-preferred generator does the same job.
using ProcessPrngFn = BOOL(WINAPI*)(PBYTE data, SIZE_T size);
using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE thread, PCWSTR description);
using GetCurrentThreadStackLimitsFn = void(WINAPI*)(PULONG_PTR low, PULONG_PTR high);

ProcessPrngFn process_prng() {
  static const ProcessPrngFn fn = export_as<ProcessPrngFn>(system_export(L"bcryptprimitives.dll", "ProcessPrng"));
  return fn;
}
}  // namespace

Status os_random(std::span<std::uint8_t> out) {
  if (out.empty()) return {};
  if (ProcessPrngFn prng = process_prng()) {
    prng(out.data(), out.size());
    return {};
  }
  std::size_t done = 0;
  while (done < out.size()) {
    ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - done, 1u << 30));
    NTSTATUS status = BCryptGenRandom(nullptr, out.data() + done, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
      return Error{std::string("BCryptGenRandom failed with status ") + code};
    }
    done += chunk;
  }
  return {};
}

void set_current_thread_name(const std::string& name) {
  // Windows 10 1607 and later; mingw's headers do not declare it, so it is looked up.
  static const auto fn = export_as<SetThreadDescriptionFn>(system_export(L"kernel32.dll", "SetThreadDescription"));
  if (fn == nullptr) return;
  auto wide = host::win::to_utf16(name);
  if (!wide) return;
  // Best effort: wine answers a success code other than S_OK, hence no comparison with it.
  (void)SUCCEEDED(fn(GetCurrentThread(), wide->c_str()));
}

std::size_t current_thread_stack_reserve() {
  static const auto limits =
      export_as<GetCurrentThreadStackLimitsFn>(system_export(L"kernel32.dll", "GetCurrentThreadStackLimits"));
  if (limits != nullptr) {
    ULONG_PTR low = 0, high = 0;
    limits(&low, &high);
    return static_cast<std::size_t>(high - low);
  }
  // Before Windows 8: add up the regions of the stack's one allocation.
  MEMORY_BASIC_INFORMATION info{};
  if (VirtualQuery(&info, &info, sizeof info) == 0) return 0;
  const void* allocation = info.AllocationBase;
  std::size_t total = 0;
  auto* at = static_cast<const std::uint8_t*>(allocation);
  while (VirtualQuery(at, &info, sizeof info) != 0 && info.AllocationBase == allocation) {
    total += info.RegionSize;
    at += info.RegionSize;
  }
  return total;
}

namespace {
struct ThreadStart {
  std::string name;
  std::function<void()> job;
};

DWORD WINAPI thread_main(LPVOID arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  set_current_thread_name(start->name);
  // No exception may leave a thread procedure; the jobs given here catch their own.
  [&]() noexcept { start->job(); }();
  return 0;
}
}  // namespace

Status run_on_thread(const std::string& name, std::size_t stack_reserve, std::function<void()> job) {
  auto start = std::make_unique<ThreadStart>(ThreadStart{name, std::move(job)});
  // The size is the reservation, not the commit: the thread takes pages as it grows.
  HANDLE thread = CreateThread(nullptr, stack_reserve, thread_main, start.get(), STACK_SIZE_PARAM_IS_A_RESERVATION,
                               nullptr);
  if (thread == nullptr) return Error{host::win::last_error_text()};
  start.release();  // owned by the thread now
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

}  // namespace ordavin::support
