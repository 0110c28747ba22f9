// No C++ exception crosses a COM entry point: each one runs its body through Guarded.
#pragma once

#include <new>

#include "library/com/automation_abi.h"

namespace rk::com {

template <typename Body>
HRESULT Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace rk::com
