// The control's outgoing events: one connection point for the event interface, the sinks
// connected to it, and the enumerators COM asks of a connection point and its container.
#pragma once

#include <vector>

#include "library/com/apartment.h"
#include "library/com/automation_abi.h"
#include "library/com/module_lifetime.h"

namespace rk::com {

// The sinks connected to one event interface, and the raising of events through their
// IDispatch::Invoke.
class EventSinks {
 public:
  EventSinks() = default;
  ~EventSinks() { DisconnectAll(); }
  EventSinks(const EventSinks&) = delete;
  EventSinks& operator=(const EventSinks&) = delete;

  // Takes the sink's `events` interface, or else its IDispatch: CONNECT_E_CANNOTCONNECT
  // when it has neither.
  HRESULT Advise(IUnknown* sink, REFIID events, DWORD* cookie);
  HRESULT Unadvise(DWORD cookie);
  void DisconnectAll();
  // The connections, each sink with a reference the caller releases.
  std::vector<CONNECTDATA> Connections() const;

  // Calls every sink connected when the event starts and still connected at its turn, so a
  // handler may disconnect itself or others. Arguments in rgvarg order (last parameter first).
  void Raise(DISPID event, VARIANT* arguments, UINT count);
  void RaiseMouse(DISPID event, SHORT& button, SHORT& shift, FLOAT& x, FLOAT& y);
  void RaiseClick();

 private:
  struct Connection {
    DWORD cookie;
    IDispatch* sink;
  };
  bool IsConnected(DWORD cookie) const;

  std::vector<Connection> connections_;
  DWORD next_cookie_ = 1;
};

// The container's one connection point. It lives inside the control object and counts its
// references there, so the control lives while a host holds the point.
class ConnectionPoint final : public IConnectionPoint {
 public:
  ConnectionPoint(IConnectionPointContainer& container, const Apartment& apartment,
                  const IID& events)
      : container_(container), apartment_(apartment), events_(events) {}

  EventSinks& sinks() { return sinks_; }
  const IID& events() const { return events_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return container_.AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return container_.Release(); }

  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
  HRESULT STDMETHODCALLTYPE
  GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override;

 private:
  IConnectionPointContainer& container_;
  const Apartment& apartment_;
  IID events_;
  EventSinks sinks_;
};

// IConnectionPointContainer::EnumConnectionPoints for a container with one point.
HRESULT EnumerateOnePoint(IConnectionPoint* point, IEnumConnectionPoints** points);

}  // namespace rk::com
