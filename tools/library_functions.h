// Functions of a shared library that a tool opens when it first needs it, rather than linking it:
// a table of pointers, each of its function's own type, found by the name the library exports.
//   #define RK_FOO_FUNCTIONS(F) F(foo_open) F(foo_close)
//   struct FooLibrary { RK_FOO_FUNCTIONS(RK_FUNCTION_POINTER) };
//   void* library = dlopen(...);  // these three names are the ones RK_FIND_FUNCTION uses
//   FooLibrary table;
//   bool found = true;
//   RK_FOO_FUNCTIONS(RK_FIND_FUNCTION)  // found: every function is there
#pragma once

#include <dlfcn.h>

namespace rk::tools {

// `name` of `library` (a handle of dlopen) into `*function`; false where the library lacks it.
template <typename Function>
bool FindFunction(void* library, const char* name, Function** function) {
  *function = reinterpret_cast<Function*>(::dlsym(library, name));
  return *function != nullptr;
}

}  // namespace rk::tools

#define RK_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
#define RK_FIND_FUNCTION(name) \
  found = ::rk::tools::FindFunction(library, #name, &table.name) && found;
