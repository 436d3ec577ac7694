#pragma once
// One connection point of an automation object: the sinks advised for its event dispinterface,
// and firing an event to each of them. It lives inside the object that holds it and counts its
// references there.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>  // CONNECT_E_ codes

#include <utility>
#include <vector>

namespace ql::win::com {

class EventSource : public IConnectionPoint {
 public:
  // `owner` is the object's IUnknown, `container` its IConnectionPointContainer.
  EventSource(REFIID events, IUnknown* owner, IConnectionPointContainer* container)
      : events_(events), owner_(owner), container_(container) {}
  ~EventSource();
  EventSource(const EventSource&) = delete;
  EventSource& operator=(const EventSource&) = delete;

  // Calls the event `id` without arguments on every sink.
  void fire(DISPID id);
  // Calls the event `id` with `params` (by-reference arguments carry the sinks' answers back).
  void fire(DISPID id, DISPPARAMS& params);
  bool hasSinks() const { return !sinks_.empty(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }
  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** out) override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** out) override;

 private:
  IID events_;
  IUnknown* owner_;
  IConnectionPointContainer* container_;
  std::vector<std::pair<DWORD, IDispatch*>> sinks_;
  DWORD nextCookie_ = 1;
};

}  // namespace ql::win::com
