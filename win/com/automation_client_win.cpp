/*
 * Calls members of automation servers by name. AutomationObject::create turns a ProgID into an
 * IDispatch, and call, get and put all go through invoke, which resolves the name, packs the
 * Variant arguments in reverse into DISPPARAMS and adopts the result into a Variant. Variant owns
 * one VARIANT and reads it as another kind through VariantChangeType. Every failure leaves through
 * fail or failWithException, which build the AutomationError text as "where: what (code)". A
 * ComApartment must live on the calling thread before any object is created or called.
 */
#include "win/com/automation_client_win.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "win/com/bstr_win.h"
#include "win/process_win.h"

namespace ql::win::com {
namespace {

// Eight upper-case hex digits after 0x, the form every error text ends with; DISP_E_UNKNOWNNAME
// gives 0x80020006.
std::string hexCode(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

// What went wrong, in the words of the caller of a late-bound call; `argument` counts from 1.
std::string describe(HRESULT hr, unsigned argument = 0) {
  const std::string n = std::to_string(argument);
  switch (hr) {
    case DISP_E_UNKNOWNNAME: return "unbekannter Name";
    case DISP_E_MEMBERNOTFOUND: return "Element nicht gefunden oder so nicht aufrufbar";
    case DISP_E_BADPARAMCOUNT: return "falsche Anzahl Argumente";
    // Argument 0 means no position is known, so the three argument codes fall back to wording
    // without a number.
    case DISP_E_TYPEMISMATCH: return argument ? "Argument " + n + " hat den falschen Typ" : "falscher Typ";
    case DISP_E_PARAMNOTFOUND: return argument ? "Argument " + n + " fehlt" : "Argument fehlt";
    case DISP_E_OVERFLOW: return argument ? "Argument " + n + " zu gross" : "Wert zu gross";
    case CO_E_CLASSSTRING:
    case REGDB_E_CLASSNOTREG: return "Klasse nicht registriert";
    case E_NOINTERFACE: return "keine Automatisierungsschnittstelle";
    default: break;
  }
  std::string out = systemErrorText(static_cast<DWORD>(hr));
  if (!out.empty() && out.back() == '.') out.pop_back();  // the code follows in brackets
  return out;
}

// Builds "where: what (0x...)"; an unknown member Anmelden on an object named CLogin gives
// "CLogin.Anmelden: unbekannter Name (0x80020006)", with hr kept as the error's code.
[[noreturn]] void fail(const std::string& where, HRESULT hr, unsigned argument = 0) {
  throw AutomationError(hr, where + ": " + describe(hr, argument) + " (" + hexCode(hr) + ")");
}

// The exception a server raised: its description and source, else what its code says.
[[noreturn]] void failWithException(const std::string& where, EXCEPINFO& info) {
  // A server may leave the fields for a callback to fill in, and it has to run before any field is
  // read.
  if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
  // The server's scode wins; a bare wCode becomes a dispatch-facility error HRESULT; with neither,
  // the code stays DISP_E_EXCEPTION.
  const HRESULT code = info.scode ? info.scode : info.wCode ? MAKE_HRESULT(SEVERITY_ERROR, FACILITY_DISPATCH, info.wCode)
                                                             : DISP_E_EXCEPTION;
  std::string text = toAnsi(info.bstrDescription, kCodePage1252);
  const std::string source = toAnsi(info.bstrSource, kCodePage1252);
  // Once Invoke returns, the EXCEPINFO strings belong to the caller, so all three are freed after
  // their text has been copied.
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  if (text.empty()) text = describe(code);
  throw AutomationError(code, where + ": " + text + " (" + (source.empty() ? "" : source + ", ") + hexCode(code) + ")");
}

}  // namespace

// A thread already in a multithreaded apartment gets RPC_E_CHANGED_MODE and keeps that apartment;
// it owes no CoUninitialize, so uninitialize_ stays false.
ComApartment::ComApartment() {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (hr == RPC_E_CHANGED_MODE) return;
  if (FAILED(hr)) fail("COM", hr);
  uninitialize_ = true;  // S_FALSE too: every successful call is paired
}

ComApartment::~ComApartment() {
  if (uninitialize_) CoUninitialize();
}

// --- Variant ---

Variant::Variant(std::int32_t number) : Variant() {
  V_VT(&v_) = VT_I4;
  V_I4(&v_) = number;
}

Variant::Variant(const char* ansi) : Variant(std::string(ansi ? ansi : "")) {}

Variant::Variant(const std::string& ansi) : Variant() {
  V_VT(&v_) = VT_BSTR;
  V_BSTR(&v_) = toBstr(ansi, kCodePage1252);
}

Variant::Variant(const AutomationObject& object) : Variant() {
  V_VT(&v_) = VT_DISPATCH;
  V_DISPATCH(&v_) = object.get();
  // The variant holds its own reference, which VariantClear releases; an empty object gives
  // VT_DISPATCH with a null pointer.
  if (object) object.get()->AddRef();
}

Variant Variant::boolean(bool value) {
  Variant out;
  V_VT(&out.v_) = VT_BOOL;
  V_BOOL(&out.v_) = value ? VARIANT_TRUE : VARIANT_FALSE;
  return out;
}

Variant Variant::bytes(std::span<const std::uint8_t> data) {
  Variant out;
  // A zero-based, one-dimensional byte array of the span's length; an empty span gives a
  // zero-element array, which toBytes reads back as no bytes.
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(data.size()));
  if (!array) throw AutomationError(E_OUTOFMEMORY, "Variant: " + describe(E_OUTOFMEMORY));
  void* bytes = nullptr;
  if (!data.empty() && SUCCEEDED(SafeArrayAccessData(array, &bytes))) {
    std::memcpy(bytes, data.data(), data.size());
    SafeArrayUnaccessData(array);
  }
  V_VT(&out.v_) = VT_ARRAY | VT_UI1;
  V_ARRAY(&out.v_) = array;
  return out;
}

Variant Variant::reference(Variant& target) {
  // Typed references where the value has a plain type: servers that take BSTR* or long*
  // accept these; anything else goes as a reference to the whole variant.
  Variant out;
  VARIANT& t = target.v_;
  switch (V_VT(&t)) {
    case VT_I4:
      V_VT(&out.v_) = VT_BYREF | VT_I4;
      // Each typed reference points into target.v_ itself, so a server's write lands in target.
      // Target keeps owning the value.
      V_I4REF(&out.v_) = &V_I4(&t);
      break;
    case VT_BOOL:
      V_VT(&out.v_) = VT_BYREF | VT_BOOL;
      V_BOOLREF(&out.v_) = &V_BOOL(&t);
      break;
    case VT_BSTR:
      V_VT(&out.v_) = VT_BYREF | VT_BSTR;
      V_BSTRREF(&out.v_) = &V_BSTR(&t);
      break;
    default:
      // An empty target also lands here, so a server may store a value of any type in it.
      V_VT(&out.v_) = VT_BYREF | VT_VARIANT;
      V_VARIANTREF(&out.v_) = &t;
      break;
  }
  return out;
}

Variant Variant::adopt(VARIANT& v) {
  Variant out;
  // A bitwise move: out now owns v's contents, and reinitialising v keeps its owner from freeing
  // them a second time.
  out.v_ = v;
  VariantInit(&v);
  return out;
}

Variant::Variant(const Variant& other) : Variant() {
  // A reference stays a reference: VariantCopy copies the pointer, not what it points at.
  const HRESULT hr = VariantCopy(&v_, const_cast<VARIANT*>(&other.v_));
  if (FAILED(hr)) fail("Variant", hr);
}

Variant::Variant(Variant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }

Variant& Variant::operator=(Variant other) noexcept {
  std::swap(v_, other.v_);
  return *this;
}

Variant::Type Variant::type() const {
  switch (V_VT(&v_)) {
    case VT_EMPTY: return Type::Empty;
    case VT_I4: return Type::Long;
    case VT_BOOL: return Type::Bool;
    case VT_BSTR: return Type::Text;
    case VT_DISPATCH: return Type::Object;
    case VT_ARRAY | VT_UI1: return Type::Bytes;
    default: return Type::Other;
  }
}

// The caller owns the returned VARIANT and must clear it where it holds a BSTR, array or object;
// v_ is left unchanged.
VARIANT Variant::converted(VARTYPE type) const {
  VARIANT out;
  VariantInit(&out);
  // VariantChangeType reads through references as well
  const HRESULT hr = VariantChangeType(&out, const_cast<VARIANT*>(&v_), 0, type);
  // The message gives the VARTYPE numbers; text read as a Long gives "Wert vom Typ 8 nicht als Typ
  // 3 lesbar".
  if (FAILED(hr))
    throw AutomationError(hr, "Variant: Wert vom Typ " + std::to_string(V_VT(&v_)) + " nicht als Typ " +
                                  std::to_string(type) + " lesbar (" + hexCode(hr) + ")");
  return out;
}

std::int32_t Variant::toLong() const {
  VARIANT v = converted(VT_I4);
  return V_I4(&v);
}

bool Variant::toBool() const {
  VARIANT v = converted(VT_BOOL);
  return V_BOOL(&v) != VARIANT_FALSE;
}

std::string Variant::toText() const {
  VARIANT v = converted(VT_BSTR);
  std::string out = toAnsi(V_BSTR(&v), kCodePage1252);
  VariantClear(&v);
  return out;
}

AutomationObject Variant::toObject(std::string name) const {
  VARIANT v = converted(VT_DISPATCH);
  return AutomationObject(V_DISPATCH(&v), std::move(name));  // takes over the copy's reference
}

std::vector<std::uint8_t> Variant::toBytes() const {
  VARIANT v = converted(VT_ARRAY | VT_UI1);
  std::vector<std::uint8_t> out;
  SAFEARRAY* array = V_ARRAY(&v);
  // Low 0 and high -1 are an empty range. A null, multi-dimensional or empty array, or one whose
  // bounds or data cannot be read, gives no bytes.
  LONG low = 0, high = -1;
  void* data = nullptr;
  if (array && SafeArrayGetDim(array) == 1 && SUCCEEDED(SafeArrayGetLBound(array, 1, &low)) &&
      SUCCEEDED(SafeArrayGetUBound(array, 1, &high)) && high >= low &&
      SUCCEEDED(SafeArrayAccessData(array, &data))) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.assign(bytes, bytes + (high - low + 1));
    SafeArrayUnaccessData(array);
  }
  VariantClear(&v);
  return out;
}

// --- AutomationObject ---

AutomationObject::AutomationObject(IDispatch* object, std::string name) : object_(object), name_(std::move(name)) {}

AutomationObject AutomationObject::create(const std::string& progId) {
  BSTR wide = toBstr(progId, kCodePage1252);
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(wide, &clsid);
  SysFreeString(wide);
  if (FAILED(hr)) fail(progId, hr);
  IDispatch* object = nullptr;
  // The server may run in this process or as its own program. CoCreateInstance's reference passes
  // to the returned object, which is named after the ProgID.
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                        reinterpret_cast<void**>(&object));
  if (FAILED(hr)) fail(progId, hr);
  return AutomationObject(object, progId);
}

AutomationObject::AutomationObject(const AutomationObject& other) : object_(other.object_), name_(other.name_) {
  if (object_) object_->AddRef();
}

AutomationObject::AutomationObject(AutomationObject&& other) noexcept
    : object_(std::exchange(other.object_, nullptr)), name_(std::move(other.name_)) {}

AutomationObject& AutomationObject::operator=(AutomationObject other) noexcept {
  std::swap(object_, other.object_);
  std::swap(name_, other.name_);
  return *this;
}

AutomationObject::~AutomationObject() {
  if (object_) object_->Release();
}

Variant AutomationObject::call(const std::string& member, std::initializer_list<Variant> args) const {
  return invoke(member, DISPATCH_METHOD, std::span(args.begin(), args.size()));
}

Variant AutomationObject::get(const std::string& member, std::initializer_list<Variant> index) const {
  return invoke(member, DISPATCH_PROPERTYGET, std::span(index.begin(), index.size()));
}

void AutomationObject::put(const std::string& member, const Variant& value) const {
  invoke(member, DISPATCH_PROPERTYPUT, std::span(&value, 1));
}

Variant AutomationObject::invoke(const std::string& member, WORD flags, std::span<const Variant> args) const {
  const std::string where = (name_.empty() ? std::string("Objekt") : name_) + "." + member;
  if (!object_) fail(where, E_POINTER);
  BSTR name = toBstr(member, kCodePage1252);
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = object_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
  SysFreeString(name);
  if (FAILED(hr)) fail(where, hr);

  // Shallow copies, last argument first; the server does not free what it is given.
  std::vector<VARIANT> packed;
  packed.reserve(args.size());
  // raw() gives bitwise copies. The Variants in args keep owning every BSTR, array and object, and
  // these stay alive until invoke returns.
  for (auto it = args.rbegin(); it != args.rend(); ++it) packed.push_back(it->raw());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{packed.data(), nullptr, static_cast<UINT>(packed.size()), 0};
  // A property put must pass its value as the named argument DISPID_PROPERTYPUT; `put` lives on
  // this frame until Invoke returns.
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO exception{};
  UINT argError = 0;
  hr = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &exception, &argError);
  if (hr == DISP_E_EXCEPTION) failWithException(where, exception);
  if (FAILED(hr)) {
    // Only these codes report a position. argError indexes the reversed array, so with three
    // arguments argError 0 is the last one and becomes argument 3, that is size minus argError. An
    // index out of range names no argument.
    const bool aboutArgument = hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND || hr == DISP_E_OVERFLOW;
    fail(where, hr, aboutArgument && argError < args.size() ? static_cast<unsigned>(args.size() - argError) : 0);
  }
  // The result moves into the returned Variant, which frees it; a member with no result gives an
  // empty Variant.
  return Variant::adopt(result);
}

}  // namespace ql::win::com
