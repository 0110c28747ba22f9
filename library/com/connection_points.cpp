#include "library/com/connection_points.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "library/com/dispatch_ids.h"

namespace rk::com {
namespace {

void Hold(const CONNECTDATA& item) { item.pUnk->AddRef(); }
void Drop(const CONNECTDATA& item) { item.pUnk->Release(); }
void Hold(IConnectionPoint* item) { item->AddRef(); }
void Drop(IConnectionPoint* item) { item->Release(); }

// A COM enumerator over a fixed list. It holds a reference on each item and hands a new one
// out with each item it returns.
template <typename Interface, typename Item, const IID& kIid>
class Enumerator final : public Interface {
 public:
  // Takes over one reference on each item.
  explicit Enumerator(std::vector<Item>&& held_items, std::size_t position = 0) noexcept
      : items_(std::move(held_items)), position_(position) {}

  // A new enumerator over `items`, or null (each item's reference released) without memory.
  static Enumerator* Adopt(std::vector<Item>& held_items, std::size_t position = 0) {
    try {
      return new Enumerator(std::move(held_items), position);
    } catch (const std::bad_alloc&) {
      for (const Item& item : held_items) Drop(item);
      return nullptr;
    }
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return QuerySingleInterface<Interface>(this, kIid, riid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* items, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (!items) return E_POINTER;
    if (count != 1 && !fetched) return E_INVALIDARG;
    ULONG taken = 0;
    while (taken < count && position_ < items_.size()) {
      items[taken] = items_[position_++];
      Hold(items[taken++]);
    }
    if (fetched) *fetched = taken;
    return taken == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    const std::size_t left = items_.size() - position_;
    position_ += std::min<std::size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    position_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(Interface** copy) override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    std::vector<Item> items;
    try {
      items = items_;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    for (const Item& item : items) Hold(item);
    *copy = Adopt(items, position_);
    return *copy ? S_OK : E_OUTOFMEMORY;
  }

 private:
  ~Enumerator() {
    for (const Item& item : items_) Drop(item);
  }

  LiveObject live_;
  std::atomic<ULONG> references_{1};
  std::vector<Item> items_;
  std::size_t position_;
};

using ConnectionEnumerator = Enumerator<IEnumConnections, CONNECTDATA, IID_IEnumConnections>;
using PointEnumerator =
    Enumerator<IEnumConnectionPoints, IConnectionPoint*, IID_IEnumConnectionPoints>;

}  // namespace

// --- EventSinks ---

HRESULT EventSinks::Advise(IUnknown* sink, REFIID events, DWORD* cookie) {
  if (cookie) *cookie = 0;
  if (!sink || !cookie) return E_POINTER;
  void* dispatch = nullptr;
  if (FAILED(sink->QueryInterface(events, &dispatch)) &&
      FAILED(sink->QueryInterface(IID_IDispatch, &dispatch))) {
    return CONNECT_E_CANNOTCONNECT;
  }
  if (!dispatch) return CONNECT_E_CANNOTCONNECT;
  auto* connected = static_cast<IDispatch*>(dispatch);
  try {
    connections_.push_back({next_cookie_, connected});
  } catch (const std::bad_alloc&) {
    connected->Release();
    return E_OUTOFMEMORY;
  }
  *cookie = next_cookie_;
  if (++next_cookie_ == 0) next_cookie_ = 1;
  return S_OK;
}

HRESULT EventSinks::Unadvise(DWORD cookie) {
  const auto found = std::find_if(connections_.begin(), connections_.end(),
                                  [cookie](const Connection& c) { return c.cookie == cookie; });
  if (cookie == 0 || found == connections_.end()) return CONNECT_E_NOCONNECTION;
  IDispatch* sink = found->sink;
  connections_.erase(found);
  sink->Release();  // last: the sink's destructor may call back into us
  return S_OK;
}

void EventSinks::DisconnectAll() {
  std::vector<Connection> connections;
  connections.swap(connections_);
  for (const Connection& connection : connections) connection.sink->Release();
}

std::vector<CONNECTDATA> EventSinks::Connections() const {
  std::vector<CONNECTDATA> list;
  list.reserve(connections_.size());
  for (const Connection& connection : connections_) {
    list.push_back({connection.sink, connection.cookie});
    connection.sink->AddRef();
  }
  return list;
}

bool EventSinks::IsConnected(DWORD cookie) const {
  return std::any_of(connections_.begin(), connections_.end(),
                     [cookie](const Connection& c) { return c.cookie == cookie; });
}

void EventSinks::Raise(DISPID event, VARIANT* arguments, UINT count) {
  if (connections_.empty()) return;
  std::vector<Connection> turn = connections_;
  for (const Connection& connection : turn) connection.sink->AddRef();
  for (const Connection& connection : turn) {
    if (!IsConnected(connection.cookie)) continue;
    DISPPARAMS params{arguments, nullptr, count, 0};
    // What a handler returns changes nothing: the event has happened either way.
    connection.sink->Invoke(event, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                            nullptr, nullptr);
  }
  for (const Connection& connection : turn) connection.sink->Release();
}

void EventSinks::RaiseMouse(DISPID event, SHORT& button, SHORT& shift, FLOAT& x, FLOAT& y) {
  VARIANT arguments[4];
  for (VARIANT& argument : arguments) VariantInit(&argument);
  arguments[3].vt = VT_BYREF | VT_I2;
  arguments[3].piVal = &button;
  arguments[2].vt = VT_BYREF | VT_I2;
  arguments[2].piVal = &shift;
  arguments[1].vt = VT_BYREF | VT_R4;
  arguments[1].pfltVal = &x;
  arguments[0].vt = VT_BYREF | VT_R4;
  arguments[0].pfltVal = &y;
  Raise(event, arguments, 4);
}

void EventSinks::RaiseClick() { Raise(kDispidClick, nullptr, 0); }

// --- ConnectionPoint ---

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** object) {
  return QuerySingleInterface<IConnectionPoint>(this, IID_IConnectionPoint, riid, object);
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!apartment_.IsCurrentThread()) return RPC_E_WRONG_THREAD;
  if (!iid) return E_POINTER;
  *iid = events_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!apartment_.IsCurrentThread()) return RPC_E_WRONG_THREAD;
  if (!container) return E_POINTER;
  container_.AddRef();
  *container = &container_;
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!apartment_.IsCurrentThread()) return RPC_E_WRONG_THREAD;
  return sinks_.Advise(sink, events_, cookie);
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  if (!apartment_.IsCurrentThread()) return RPC_E_WRONG_THREAD;
  return sinks_.Unadvise(cookie);
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (!apartment_.IsCurrentThread()) return RPC_E_WRONG_THREAD;
  if (!connections) return E_POINTER;
  *connections = nullptr;
  std::vector<CONNECTDATA> list;
  try {
    list = sinks_.Connections();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  *connections = ConnectionEnumerator::Adopt(list);
  return *connections ? S_OK : E_OUTOFMEMORY;
}

HRESULT EnumerateOnePoint(IConnectionPoint* point, IEnumConnectionPoints** points) {
  if (!points) return E_POINTER;
  *points = nullptr;
  std::vector<IConnectionPoint*> list;
  try {
    list.push_back(point);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  point->AddRef();
  *points = PointEnumerator::Adopt(list);
  return *points ? S_OK : E_OUTOFMEMORY;
}

}  // namespace rk::com
