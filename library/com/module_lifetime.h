// What DllCanUnloadNow answers from: the library's live objects and the hosts' server locks.
#pragma once

namespace rk::com {

// Every object the library hands out counts from its construction to its destruction.
void ObjectCreated();
void ObjectDestroyed();
// IClassFactory::LockServer. An unlock without a lock is ignored.
void LockModule();
void UnlockModule();
// True with no live object and no lock.
bool ModuleCanUnload();

// Counts an object for as long as it exists; a member of each object the library hands out.
class LiveObject {
 public:
  LiveObject() { ObjectCreated(); }
  ~LiveObject() { ObjectDestroyed(); }
  LiveObject(const LiveObject&) = delete;
  LiveObject& operator=(const LiveObject&) = delete;
};

}  // namespace rk::com
