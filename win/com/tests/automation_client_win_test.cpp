// The automation client against the system's own servers, registered in the test's Wine
// prefix: qldcls32's classes and qlmimp32's DLLClass, created by ProgID and called by name.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "classes/tests/test_handler_win.h"
#include "maildriver/tests/hex_text.h"
#include "base/tests/temp_dir.h"
#include "win/com/automation_client_win.h"

namespace {

using ql::mail::testing::hex;
using ql::testing::readFile;
using ql::testing::TempDir;
using ql::win::com::AutomationError;
using ql::win::com::AutomationObject;
using ql::win::com::ComApartment;
using ql::win::com::Variant;

// The client's texts are code page 1252: "Grüße" in those bytes.
constexpr const char* kGreeting = "Gr\xfc\xdf"
                                  "e";

// A folder as the driver takes it: with a trailing backslash.
std::string winDir(const TempDir& d) { return d.path().string() + "\\"; }

// The DLLs registered for the test, and COM on its thread.
class AutomationClient : public ::testing::Test {
 protected:
  // Loads and registers both server DLLs before each fixture test; com_ is already constructed, so
  // COM is initialised on this thread. Each module is stored before it is registered, so TearDown
  // frees it even when registration fails.
  void SetUp() override {
    for (const char* name : {"qldcls32.dll", "qlmimp32.dll"}) {
      HMODULE module = LoadLibraryA(name);
      ASSERT_TRUE(module) << name;
      modules_.push_back(module);
      ASSERT_EQ(entry(module, "DllRegisterServer")(), S_OK) << name;
    }
  }
  // Unregisters and frees each module, ignoring results; com_ is destroyed after TearDown, so COM
  // outlives this.
  void TearDown() override {
    for (HMODULE module : modules_) {
      entry(module, "DllUnregisterServer")();
      FreeLibrary(module);
    }
  }
  using ServerCall = HRESULT(STDAPICALLTYPE*)();
  static ServerCall entry(HMODULE module, const char* name) {
    // The cast through void* turns a FARPROC into the entry's real signature.
    return reinterpret_cast<ServerCall>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }

  ComApartment com_;
  std::vector<HMODULE> modules_;
};

// For each kind, checks the type, that a copy keeps it, and the text form; a null text skips the
// text check.
TEST(Variant, KeepsAndConvertsItsValue) {
  const std::vector<std::uint8_t> bytes{0, 1, 0xfc, 0xff};
  const struct {
    const char* what;
    Variant value;
    Variant::Type type;
    const char* text;
  } cases[] = {
      {"empty", Variant(), Variant::Type::Empty, ""},
      {"number", Variant(-42), Variant::Type::Long, "-42"},
      {"text in 1252", Variant(kGreeting), Variant::Type::Text, kGreeting},
      {"string", Variant(std::string("12")), Variant::Type::Text, "12"},
      {"true", Variant::boolean(true), Variant::Type::Bool, nullptr},
      {"bytes", Variant::bytes(bytes), Variant::Type::Bytes, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.value.type(), c.type);
    // Goes through the copy constructor, so VariantCopy must keep the type.
    const Variant copy = c.value;
    EXPECT_EQ(copy.type(), c.type);
    if (c.text) {
      EXPECT_EQ(copy.toText(), c.text);
    }
  }
  // the text crosses as the characters it stands for
  EXPECT_EQ(std::wstring(V_BSTR(&cases[2].value.raw())), L"Gr\u00fc\u00dfe");
  EXPECT_EQ(cases[3].value.toLong(), 12);
  EXPECT_TRUE(cases[4].value.toBool());
  EXPECT_EQ(cases[5].value.toBytes(), bytes);
  // An empty span gives a zero-length array whose bounds 0 and -1 read back as no bytes.
  EXPECT_TRUE(Variant::bytes({}).toBytes().empty());
  try {
    Variant(kGreeting).toLong();
    ADD_FAILURE() << "a word read as a number";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.code(), DISP_E_TYPEMISMATCH);
    // 8 is VT_BSTR and 3 is VT_I4, the VARTYPE numbers that converted puts in the message.
    EXPECT_EQ(std::string(e.what()), "Variant: Wert vom Typ 8 nicht als Typ 3 lesbar (0x80020005)");
  }
}

TEST(Variant, ReferenceWritesThroughToItsTarget) {
  // Each target is a copy of a list element; the Variant() case covers the reference to a whole
  // variant.
  for (Variant target : {Variant(1), Variant("alt"), Variant::boolean(false), Variant()}) {
    const Variant before = target;
    Variant ref = Variant::reference(target);
    EXPECT_EQ(V_VT(&ref.raw()) & VT_BYREF, VT_BYREF);
    // Copying a reference copies the pointer, so a write through copied still lands in target.
    const Variant copied = ref;  // still the same target
    VARIANT changed;
    VariantInit(&changed);
    V_VT(&changed) = VT_BSTR;
    V_BSTR(&changed) = SysAllocString(L"7");
    // what a server does with an [in, out] argument: replaces the value, in the target's type
    VARIANT& place = const_cast<VARIANT&>(copied.raw());
    // Mirrors both forms that reference produces: a VARIANT reference takes any value, while a
    // typed reference gets the new value converted to its own type.
    if (V_VT(&place) == (VT_BYREF | VT_VARIANT)) {
      VariantCopy(V_VARIANTREF(&place), &changed);
    } else {
      VARIANT typed;
      VariantInit(&typed);
      ASSERT_EQ(VariantChangeType(&typed, &changed, 0, V_VT(&place) & ~VT_BYREF), S_OK);
      if (V_VT(&place) == (VT_BYREF | VT_BSTR)) {
        // The old text is freed and the converted BSTR moves into the target, which owns it from
        // then on.
        SysFreeString(*V_BSTRREF(&place));
        *V_BSTRREF(&place) = V_BSTR(&typed);
      } else if (V_VT(&place) == (VT_BYREF | VT_I4)) {
        *V_I4REF(&place) = V_I4(&typed);
      } else {
        *V_BOOLREF(&place) = V_BOOL(&typed);
      }
    }
    VariantClear(&changed);
    // An empty target turns into text, because the whole-variant reference received a BSTR; the
    // others keep their type, and "7" reads as true for the Bool case.
    EXPECT_EQ(target.type(), before.type() == Variant::Type::Empty ? Variant::Type::Text : before.type());
    if (target.type() == Variant::Type::Bool)
      EXPECT_TRUE(target.toBool());
    else
      EXPECT_EQ(target.toText(), "7");
  }
}

// Each property must start out different from the value, take the value that is put and read it
// back with the same type and text.
TEST_F(AutomationClient, PropertiesArePutAndReadBack) {
  const struct {
    const char* progId;
    const char* property;
    Variant value;
  } cases[] = {
      {"qldcls32.CLogin", "ScramblerKey", Variant(std::string(kGreeting) + " Schl\xfc" "ssel")},
      {"qldcls32.cTitleButton", "Style", Variant(4)},
      {"qldcls32.cTitleButton", "PositionFromRight", Variant(3)},
      {"qldcls32.cTitleButton", "DrawWhenMinimized", Variant::boolean(true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.property);
    const AutomationObject object = AutomationObject::create(c.progId);
    EXPECT_EQ(object.name(), c.progId);
    const Variant before = object.get(c.property);
    // Comparing as text covers numbers and booleans too, converted by VariantChangeType.
    EXPECT_NE(before.toText(), c.value.toText());
    object.put(c.property, c.value);
    const Variant after = object.get(c.property);
    EXPECT_EQ(after.type(), c.value.type());
    EXPECT_EQ(after.toText(), c.value.toText());
  }
  // a property that only reads
  EXPECT_EQ(AutomationObject::create("qldcls32.GSubclass").get("CurrentMessage").toLong(), 0);
}

TEST_F(AutomationClient, DriverImportsAMailLateBound) {
  TempDir source, user, dest, attach, temp;
  const std::string mail = source.write("mail.eml",
                                        "From: anna@example.org\r\n"
                                        "Subject: Notiz\r\n"
                                        "MIME-Version: 1.0\r\n"
                                        "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
                                        "\r\n"
                                        "--b\r\n"
                                        "Content-Type: text/plain\r\n"
                                        "\r\n"
                                        "Anbei.\r\n"
                                        "--b\r\n"
                                        "Content-Type: text/plain; name=\"Notiz.txt\"\r\n"
                                        "Content-Transfer-Encoding: base64\r\n"
                                        "\r\n"
                                        "SGFsbG8gV2VsdA==\r\n"
                                        "--b--\r\n");
  const AutomationObject driver = AutomationObject::create("QLMIMP32Driver.DLLClass");
  // [in, out] texts: passed by reference, as the importer passes them; sResult comes back
  Variant texts[] = {hex(mail), hex(winDir(user)), hex(winDir(dest)), hex(winDir(attach)), hex(winDir(temp)),
                     hex("Privat"), "", hex("1"), std::string(1024, ' ')};
  const auto ref = [&](int i) { return Variant::reference(texts[i]); };
  // Ten arguments, first first; invoke reverses them for Invoke.
  const Variant stored = driver.call("ImportMail", {ref(0), ref(1), ref(2), ref(3), ref(4), ref(5), 2, ref(6),
                                                    ref(7), ref(8)});
  ASSERT_EQ(stored.type(), Variant::Type::Long);
  EXPECT_EQ(stored.toLong(), 1);
  const std::string result = texts[8].toText();
  // The result keeps the buffer's full length, and the stored file's name ends at the first NUL.
  ASSERT_EQ(result.size(), 1024u);
  const std::string name = result.substr(0, result.find('\0'));
  EXPECT_TRUE(std::filesystem::is_regular_file(dest.path() / name)) << name;
  // The stored file names the attachment.
  EXPECT_NE(readFile(dest.file(name)).find("Attach32=Notiz.txt"), std::string::npos);

  // texts by value reach the same [in, out] parameters
  const Variant encoded =
      driver.call("File2Base64", {hex(winDir(attach) + "Notiz.txt"), hex(winDir(temp) + "b64.txt")});
  EXPECT_EQ(encoded.toLong(), 1);
  // The written file holds the same base64 text as the mail's attachment part, ending in CRLF.
  EXPECT_EQ(readFile(temp.file("b64.txt")), "SGFsbG8gV2VsdA==\r\n");
  // A missing source file gives 0, not an exception.
  EXPECT_EQ(driver.call("File2Base64", {hex(winDir(attach) + "fehlt.txt"), hex(winDir(temp) + "x.txt")}).toLong(), 0);
}

TEST_F(AutomationClient, FailuresSayWhatAndWhere) {
  std::vector<std::string> log;
  ql::win::testing::RecordingHandler handler("h", log, emrConsume, 0);
  // handlerObject takes over this extra reference and releases it when it leaves scope.
  handler.AddRef();
  const AutomationObject handlerObject(&handler, "Handler");
  // Each case gets a fresh login object, so no case depends on another's state.
  const auto login = [] { return AutomationObject::create("qldcls32.CLogin"); };
  const struct {
    const char* what;
    std::function<void()> action;
    HRESULT code;
    std::string text;  // the whole text, or its start where it ends in ": "
  } cases[] = {
      {"unknown ProgID", [] { AutomationObject::create("qldcls32.GibtEsNicht"); }, CO_E_CLASSSTRING,
       "qldcls32.GibtEsNicht: Klasse nicht registriert (0x800401F3)"},
      {"unknown method", [&] { login().call("Anmelden", {1}); }, DISP_E_UNKNOWNNAME,
       "qldcls32.CLogin.Anmelden: unbekannter Name (0x80020006)"},
      {"unknown property", [&] { login().get("Schluessel"); }, DISP_E_UNKNOWNNAME,
       "qldcls32.CLogin.Schluessel: unbekannter Name (0x80020006)"},
      {"argument of the wrong type", [&] { AutomationObject::create("qldcls32.cTitleButton").put("Style", "breit"); },
       DISP_E_TYPEMISMATCH, "qldcls32.cTitleButton.Style: Argument 1 hat den falschen Typ (0x80020005)"},
      {"error raised by the server",
       [&] { AutomationObject::create("qldcls32.GSubclass").call("AttachMessage", {handlerObject, 0, 0x400}); },
       static_cast<HRESULT>(0x80040000u | 13083),
       "qldcls32.GSubclass.AttachMessage: Invalid window (qldcls32.WindowProc, 0x8004331B)"},
      {"no object", [] { AutomationObject().call("Irgendwas"); }, E_POINTER, "Objekt.Irgendwas: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each action must throw AutomationError; reaching the next line means it returned normally.
    try {
      c.action();
      ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.code(), c.code);
      const std::string text = e.what();
      if (c.text.ends_with(": "))
        EXPECT_EQ(text.substr(0, c.text.size()), c.text);
      else
        EXPECT_EQ(text, c.text);
    }
  }
  EXPECT_EQ(handler.refs, 2);  // the server let the handler go again
}

TEST_F(AutomationClient, ObjectsTravelAsArgumentsAndStayCounted) {
  std::vector<std::string> log;
  ql::win::testing::RecordingHandler handler("h", log, emrConsume, 0);
  // The expected counts imply the handler already holds one reference; object takes over this
  // second one.
  handler.AddRef();
  {
    const AutomationObject object(&handler, "Handler");
    const Variant asArgument = object;
    // The Variant took its own reference.
    EXPECT_EQ(handler.refs, 3);
    AutomationObject back = asArgument.toObject("Handler");
    EXPECT_EQ(back.get(), static_cast<IDispatch*>(&handler));
    // The copy made by toObject's VariantChangeType adds a reference, which back now owns.
    EXPECT_EQ(handler.refs, 4);
    const AutomationObject moved = std::move(back);
    EXPECT_FALSE(back);
    EXPECT_EQ(moved.get(), static_cast<IDispatch*>(&handler));
    // A move passes the reference on without counting.
    EXPECT_EQ(handler.refs, 4);
  }
  // Leaving the scope releases the references of moved, asArgument and object, leaving only the
  // handler's own.
  EXPECT_EQ(handler.refs, 1);
}

}  // namespace
