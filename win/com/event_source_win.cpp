/*
 * Implements a connection point. Advise stores an IDispatch for each sink under a rising cookie,
 * Unadvise removes and releases it, and fire invokes the event's DISPID as a method on every
 * stored sink. References to the point itself are counted by its owner, and the destructor
 * releases any sinks still stored.
 */
#include "win/com/event_source_win.h"

namespace ql::win::com {

EventSource::~EventSource() {
  for (auto& s : sinks_) s.second->Release();
}

void EventSource::fire(DISPID id) {
  DISPPARAMS none{};
  fire(id, none);
}

void EventSource::fire(DISPID id, DISPPARAMS& params) {
  // A sink may unadvise while it handles the event: call a held copy of the list.
  auto sinks = sinks_;
  // The extra reference on each copied sink means an Unadvise inside a handler cannot free a sink
  // that is still to be called.
  for (auto& s : sinks) s.second->AddRef();
  for (auto& s : sinks) {
    VARIANT ignored;
    VariantInit(&ignored);
    // Sinks' return values and failures are ignored, and no EXCEPINFO is collected.
    s.second->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &ignored, nullptr, nullptr);
    VariantClear(&ignored);
  }
  for (auto& s : sinks) s.second->Release();
}

HRESULT EventSource::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPoint)) {
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT EventSource::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = events_;
  return S_OK;
}

HRESULT EventSource::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (!out) return E_POINTER;
  container_->AddRef();
  *out = container_;
  return S_OK;
}

HRESULT EventSource::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  // Sinks written for the event interface, or plain automation objects that take its ids.
  IDispatch* events = nullptr;
  if (FAILED(sink->QueryInterface(events_, reinterpret_cast<void**>(&events))) &&
      FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&events))))
    return CONNECT_E_CANNOTCONNECT;
  *cookie = nextCookie_++;
  sinks_.emplace_back(*cookie, events);
  return S_OK;
}

HRESULT EventSource::Unadvise(DWORD cookie) {
  for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
    if (it->first != cookie) continue;
    IDispatch* sink = it->second;
    sinks_.erase(it);
    sink->Release();
    return S_OK;
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT EventSource::EnumConnections(IEnumConnections** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

}  // namespace ql::win::com
