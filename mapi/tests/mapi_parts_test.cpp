// Copy names, the settings read at load time, the texts of the log, and the caller's buffers.
#include <gtest/gtest.h>

#include <set>

#include "mapi/buffers.h"
#include "mapi/copy_names.h"
#include "mapi/mapi_codes.h"
#include "mapi/mapi_settings.h"
#include "mapi/mapi_texts.h"

namespace ql::mapi {
namespace {

// Both separators count, a drive letter without a backslash is cut off too, and a path ending in a
// separator has no file name.
TEST(MapiCopyNames, FileNamePart) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Dokumente\\Bericht.pdf", "Bericht.pdf"},
      {"Bericht.pdf", "Bericht.pdf"},
      {"\\\\server\\share\\a b.txt", "a b.txt"},
      {"C:/mixed/slash.txt", "slash.txt"},
      {"C:name.txt", "name.txt"},
      {"C:\\folder\\", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(fileNamePart(path), name) << path;
}

// Taken names get a counter prefix from 0 upwards ("0_a.txt", "1_a.txt"...), and the lowest free
// one wins even when a higher one is taken. Taken names of other files do not block a.txt.
TEST(MapiCopyNames, FirstFreeName) {
  struct Case {
    const char* what;
    std::set<std::string> taken;
    const char* name;
  } cases[] = {
      {"free", {}, "a.txt"},
      {"taken once", {"a.txt"}, "0_a.txt"},
      {"taken three times", {"a.txt", "0_a.txt", "1_a.txt"}, "2_a.txt"},
      {"a gap is used", {"a.txt", "1_a.txt"}, "0_a.txt"},
      {"other names do not matter", {"b.txt", "0_b.txt"}, "a.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(freeCopyName("a.txt", [&](const std::string& n) { return c.taken.count(n) > 0; }), c.name) << c.what;
  }
  // When the callback reports every name as taken, the result is empty; sendMail turns that into
  // MAPI_E_ATTACHMENT_WRITE_FAILURE.
  EXPECT_EQ(freeCopyName("a.txt", [](const std::string&) { return true; }), "") << "everything taken";
}

// The folder keeps its trailing backslash so a file name can be appended directly. A bare name or
// an empty path has no folder.
TEST(MapiSettings, FolderOfDllPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Programme\\Quillo\\QLMAPI.dll", "C:\\Programme\\Quillo\\"},
      {"QLMAPI.dll", ""},
      {"", ""},
      {"C:\\QLMAPI.dll", "C:\\"},
  };
  for (const auto& [path, folder] : cases) EXPECT_EQ(folderPart(path), folder) << path;
}

// Texts are read without case and with surrounding blanks ignored, and signed whole numbers count.
// Trailing characters, or a value too large for any integer, make the text off rather than on.
TEST(MapiSettings, DebugFlag) {
  auto text = [](const char* t) {
    RegistryValue v;
    v.kind = RegistryValue::Kind::Text;
    v.text = t;
    return v;
  };
  auto number = [](std::uint32_t n) {
    RegistryValue v;
    v.kind = RegistryValue::Kind::Number;
    v.number = n;
    v.text = std::to_string(n);
    return v;
  };
  struct Case {
    const char* what;
    RegistryValue value;
    bool on;
  } cases[] = {
      {"missing", RegistryValue{}, false},
      {"number 0", number(0), false},
      {"number 1", number(1), true},
      {"number 0xFFFFFFFF", number(0xFFFFFFFFu), true},
      {"text 1", text("1"), true},
      {"text -1", text("-1"), true},
      {"text +7", text("+7"), true},
      {"text 0", text("0"), false},
      {"text True", text("True"), true},
      {"text TRUE with blanks", text(" TRUE "), true},
      {"text false", text("false"), false},
      {"empty text", text(""), false},
      {"neither boolean nor number", text("vielleicht"), false},
      {"number with trailing text", text("1x"), false},
      {"number too large for any integer", text("99999999999999999999999"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(debugFlagOf(c.value), c.on) << c.what;
}

// Pins the numeric results beside each log text, so a changed code constant shows here: 0 success,
// 2 failure, 16 no messages, 17 invalid message, 26 not supported.
TEST(MapiTexts, FixedAnswersAndLogMessages) {
  struct Case {
    FixedExport which;
    std::uint32_t result;
    const char* message;
  } cases[] = {
      {FixedExport::Logoff, 0, "MAPILogoff"},
      {FixedExport::SendDocuments, 2, "MAPISendDocuments - MAPI_E_FAILURE"},
      {FixedExport::FindNext, 16, "MAPIFindNext - MAPI_E_NO_MESSAGES"},
      {FixedExport::ReadMail, 17, "MAPIReadMail - MAPI_E_INVALID_MESSAGE"},
      {FixedExport::SaveMail, 26, "MAPISaveMail - MAPI_E_NOT_SUPPORTED"},
      {FixedExport::DeleteMail, 17, "MAPIDeleteMail - MAPI_E_INVALID_MESSAGE"},
      {FixedExport::FreeBuffer, 0, "MAPIFreeBuffer - SUCCESS_SUCCESS"},
      {FixedExport::Address, 26, "MAPIAddress - MAPI_E_NOT_SUPPORTED"},
      {FixedExport::Details, 26, "MAPIDetails - MAPI_E_NOT_SUPPORTED"},
  };
  for (const auto& c : cases) {
    FixedAnswer a = fixedAnswer(c.which);
    EXPECT_EQ(a.result, c.result) << c.message;
    EXPECT_STREQ(a.logMessage, c.message);
  }
}

// Each text is compared byte for byte, including the two blanks after "Exe:" and the CR LF that
// logLine appends.
TEST(MapiTexts, MessagesAndLines) {
  EXPECT_EQ(logonMessage("Privat"), "MAPILogon Privat");
  EXPECT_EQ(resolvedMessage("Anna"), "MAPIResolveName resolved Anna");
  EXPECT_EQ(sendMessage("MAPISendMail", "C:\\Q\\quillo.exe", "C:\\T\\qls1.tmp"),
            "MAPISendMail executing C:\\Q\\quillo.exe C:\\T\\qls1.tmp");
  EXPECT_EQ(sendFailedMessage("MAPISendMail", kAttachmentNotFound, "C:\\a.txt"),
            "MAPISendMail - MAPI_E_ATTACHMENT_NOT_FOUND: C:\\a.txt");
  EXPECT_EQ(initMessage(), "DLL init \xDF" "6");
  EXPECT_EQ(pathMessage("C:\\Q\\"), "Using Quillo path: C:\\Q\\");
  EXPECT_EQ(exeMessage("C:\\Q\\quillo.exe"), "Using Quillo Exe:  C:\\Q\\quillo.exe");
  EXPECT_EQ(logLine("13.12.2026 09:30:00", "MAPILogoff"), "13.12.2026 09:30:00: MAPILogoff\r\n");
  EXPECT_EQ(notFoundText("C:\\Q\\quillo.exe"), "C:\\Q\\quillo.exe konnte nicht gefunden werden!");
  EXPECT_EQ(notStartedText("C:\\Q\\quillo.exe"), "C:\\Q\\quillo.exe konnte nicht ausgef\xFChrt werden!");
  EXPECT_STREQ(kErrorTitle, "Quillo MAPI Fehler");
}

// Buffers releases only blocks it handed out that are still live. For a foreign, null or already
// freed pointer, release returns false and live() stays unchanged.
TEST(MapiBuffers, OnlyOurOwnLiveBlocksAreFreed) {
  Buffers buffers;
  void* a = buffers.allocate(64);
  // A request for zero bytes still gives a non-null block that counts as live.
  void* b = buffers.allocate(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Only the last of the 64 bytes is checked, as a sample of the zeroing.
  EXPECT_EQ(static_cast<unsigned char*>(a)[63], 0) << "blocks come zeroed";
  EXPECT_EQ(buffers.live(), 2u);
  int foreign = 0;
  EXPECT_FALSE(buffers.release(&foreign)) << "a caller's own memory is ignored";
  EXPECT_FALSE(buffers.release(nullptr));
  EXPECT_TRUE(buffers.release(a));
  EXPECT_FALSE(buffers.release(a)) << "a second free of the same block is ignored";
  EXPECT_EQ(buffers.live(), 1u);
  // b is left live: the destructor frees it (AddressSanitizer reports a leak otherwise)
}

}  // namespace
}  // namespace ql::mapi
