#pragma once
// Driving other programs' automation servers late-bound, as a script does: the object created
// by its ProgID, members called by name through IDispatch, arguments and results as Variant.
// Texts cross in code page 1252. Every failure throws AutomationError, whose text names the
// object and member and carries the server's own description where it raised one.
#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ql::win::com {

class AutomationError : public std::runtime_error {
 public:
  AutomationError(HRESULT code, const std::string& text) : std::runtime_error(text), code_(code) {}
  // The server's own error code where it raised one, else the failed call's HRESULT.
  HRESULT code() const { return code_; }

 private:
  HRESULT code_;
};

// COM on this thread (single-threaded apartment) for the life of the object. A thread that
// already has an apartment of the other kind keeps it and COM stays usable.
class ComApartment {
 public:
  ComApartment();  // throws AutomationError
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool uninitialize_ = false;
};

class AutomationObject;

// An owned VARIANT of the kinds automation servers exchange.
class Variant {
 public:
  enum class Type { Empty, Long, Bool, Text, Object, Bytes, Other };

  Variant() { VariantInit(&v_); }
  Variant(std::int32_t number);
  Variant(const char* ansi);
  Variant(const std::string& ansi);
  Variant(const AutomationObject& object);
  Variant(bool) = delete;  // Variant::boolean: a bool is not a number here
  static Variant boolean(bool value);
  static Variant bytes(std::span<const std::uint8_t> data);
  // An argument passed by reference: the server reads `target` and may replace its value, as
  // for [in, out] parameters. It must not outlive `target`.
  static Variant reference(Variant& target);
  // Takes over `v`, which is left empty.
  static Variant adopt(VARIANT& v);

  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(Variant other) noexcept;
  ~Variant() { VariantClear(&v_); }

  Type type() const;
  bool isEmpty() const { return V_VT(&v_) == VT_EMPTY; }
  // The value read as the kind asked for, converted as automation converts (a Long reads as
  // text, the text "12" as a Long); throws AutomationError where it cannot be.
  std::int32_t toLong() const;
  bool toBool() const;
  std::string toText() const;
  // `name` is how error texts call the object.
  AutomationObject toObject(std::string name = "Objekt") const;
  std::vector<std::uint8_t> toBytes() const;

  const VARIANT& raw() const { return v_; }

 private:
  VARIANT converted(VARTYPE type) const;
  VARIANT v_;
};

// One reference to an automation object.
class AutomationObject {
 public:
  AutomationObject() = default;
  // Takes over one reference to `object`; `name` is how error texts call it.
  AutomationObject(IDispatch* object, std::string name);
  // A new object of the class registered as `progId`, in process or in its own server program.
  static AutomationObject create(const std::string& progId);

  AutomationObject(const AutomationObject& other);
  AutomationObject(AutomationObject&& other) noexcept;
  AutomationObject& operator=(AutomationObject other) noexcept;
  ~AutomationObject();

  explicit operator bool() const { return object_ != nullptr; }
  IDispatch* get() const { return object_; }
  const std::string& name() const { return name_; }

  // The method `member` with `args` (first argument first); its result, empty for none.
  Variant call(const std::string& member, std::initializer_list<Variant> args = {}) const;
  // The property `member`, with `index` for indexed properties.
  Variant get(const std::string& member, std::initializer_list<Variant> index = {}) const;
  void put(const std::string& member, const Variant& value) const;

 private:
  Variant invoke(const std::string& member, WORD flags, std::span<const Variant> args) const;
  IDispatch* object_ = nullptr;
  std::string name_;
};

}  // namespace ql::win::com
