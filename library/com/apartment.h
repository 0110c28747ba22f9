// The apartment rule: an object is called only on the thread that created it.
#pragma once

#include <thread>

namespace rk::com {

class Apartment {
 public:
  bool IsCurrentThread() const { return std::this_thread::get_id() == owner_; }

 private:
  std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace rk::com
