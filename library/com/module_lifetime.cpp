#include "library/com/module_lifetime.h"

#include <atomic>

namespace rk::com {
namespace {

// Hosts may release objects and locks from any thread.
std::atomic<long> live_objects{0};
std::atomic<long> locks{0};

}  // namespace

void ObjectCreated() { live_objects.fetch_add(1); }
void ObjectDestroyed() { live_objects.fetch_sub(1); }

void LockModule() { locks.fetch_add(1); }

void UnlockModule() {
  long current = locks.load();
  while (current > 0 && !locks.compare_exchange_weak(current, current - 1)) {
  }
}

bool ModuleCanUnload() { return live_objects.load() == 0 && locks.load() == 0; }

}  // namespace rk::com
