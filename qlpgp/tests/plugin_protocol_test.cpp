/*
 * Checks the text formats of the plugin protocol: the start line carrying window handle, message
 * number and user directory, the CR LF separated action requests, and the NUL-padded replies.
 * Several cases round-trip, parsing what makeStartLine, actionRequestText or replyBytes produced
 * and comparing it with the input.
 */
#include <gtest/gtest.h>

#include "qlpgp/plugin_protocol.h"

namespace ql::qlpgp {
namespace {

// Only the first two semicolons split the line, so a directory containing one stays whole. The
// directory is lower-cased and gets a trailing backslash, a missing directory stays empty, and
// non-numeric fields read as 0.
TEST(PluginProtocol, StartLineFields) {
  struct Row {
    const char* line;
    std::uintptr_t window;
    unsigned message;
    const char* dir;
  } rows[] = {
      {"1234;49321;C:\\Quillo\\User\\kto", 1234, 49321, "c:\\quillo\\user\\kto\\"},
      {"1234;49321;c:\\quillo\\user\\kto\\", 1234, 49321, "c:\\quillo\\user\\kto\\"},
      {"0;5;D:\\Mit;Semikolon", 0, 5, "d:\\mit;semikolon\\"},
      {"77;12", 77, 12, ""},
      {"", 0, 0, ""},
      {"x;y;Z:\\", 0, 0, "z:\\"},
  };
  for (const Row& r : rows) {
    StartLine s = parseStartLine(r.line);
    EXPECT_EQ(s.mainWindow, r.window) << r.line;
    EXPECT_EQ(s.messageNumber, r.message) << r.line;
    EXPECT_EQ(s.userDir, r.dir) << r.line;
  }
  // The numbers survive the round trip unchanged, but the directory comes back lower-cased, so the
  // round trip is not byte-identical.
  StartLine back = parseStartLine(makeStartLine(4660, 49152, "C:\\U\\"));
  EXPECT_EQ(back.mainWindow, 4660u);
  EXPECT_EQ(back.messageNumber, 49152u);
  EXPECT_EQ(back.userDir, "c:\\u\\");
}

TEST(PluginProtocol, RequestsAreReadLineByLine) {
  static const char kWithNul[] = "17\r\n4242\r\niso-8859-1\r\n\0junk";
  // The explicit length keeps the NUL and the bytes after it inside the string; the three decrypt
  // fields must come out unaffected by them.
  ActionRequest d = parseActionRequest(kDecrypt, std::string(kWithNul, sizeof kWithNul - 1));
  EXPECT_EQ(d.requestId, "17");
  EXPECT_EQ(d.owner, 4242u);
  EXPECT_EQ(d.charset, "iso-8859-1");

  // The last field, the tab-separated recipient list, is kept verbatim with its tabs.
  ActionRequest c = parseActionRequest(kEncryptClipboard, "id-1\r\n99\r\n3\r\n72\r\n1\r\nBob\tbob@x\tAl\tal@x");
  EXPECT_EQ(c.requestId, "id-1");
  EXPECT_EQ(c.owner, 99u);
  EXPECT_EQ(c.mode, 3);
  EXPECT_EQ(c.lineWidth, 72);
  EXPECT_TRUE(c.convert);
  EXPECT_EQ(c.recipients, "Bob\tbob@x\tAl\tal@x");

  // A file request carries mode, path, two flags written as 1 or 0, and a recipient file; the CR
  // LF after the last field is not part of that field.
  ActionRequest f = parseActionRequest(kEncryptFile, "5\r\n1\r\n2\r\nC:\\q\\m.txt\r\n1\r\n0\r\nC:\\q\\m.rcp\r\n");
  EXPECT_EQ(f.mode, 2);
  EXPECT_EQ(f.filePath, "C:\\q\\m.txt");
  EXPECT_TRUE(f.dotFlag);
  EXPECT_FALSE(f.lineEndFlag);
  EXPECT_EQ(f.recipientFile, "C:\\q\\m.rcp");

  // what the stand-in sends reads back the same
  ActionRequest again = parseActionRequest(kEncryptFile, actionRequestText(f));
  EXPECT_EQ(again.filePath, f.filePath);
  EXPECT_EQ(again.recipientFile, f.recipientFile);
  EXPECT_EQ(again.dotFlag, f.dotFlag);
  // A request holding only its id leaves every other field zero or empty instead of failing.
  ActionRequest short1 = parseActionRequest(kEncryptClipboard, "9");
  EXPECT_EQ(short1.requestId, "9");
  EXPECT_EQ(short1.mode, 0);
  EXPECT_TRUE(short1.recipients.empty());
}

TEST(PluginProtocol, ReplyEndsWithOneOrTwoNuls) {
  // "1\r\n0\r\n6\r\n" is 9 bytes; text + CR LF makes the rest
  struct Row {
    std::string text;
    std::size_t nuls;
  } rows[] = {
      {"", 1},                   // 11 + 1 = 12
      {std::string(7, 'x'), 1},  // 18 + 1 = 19
      {std::string(8, 'x'), 2},  // 19 + 1 = 20: 20 - 20 = 0, a multiple of 32
      {std::string(9, 'x'), 1},
      {std::string(40, 'x'), 2},  // 51 + 1 = 52
      {std::string(41, 'x'), 1},
  };
  // The rows sit on both sides of the lengths that get a second NUL, 20 and 52 bytes, which are 32
  // apart; 19, 21 and 53 get one.
  for (const Row& r : rows) {
    std::string bytes = replyBytes("1", 0, 6, r.text);
    std::size_t body = 9 + r.text.size() + 2;
    ASSERT_EQ(bytes.size(), body + r.nuls) << r.text.size();
    EXPECT_EQ(bytes.substr(body), std::string(r.nuls, '\0'));
    // Parsing must drop the padding whatever its count and return the text alone.
    Reply back = parseReply(bytes);
    EXPECT_EQ(back.requestId, "1");
    EXPECT_EQ(back.result, 0);
    EXPECT_EQ(back.error, 6);
    EXPECT_EQ(back.text, r.text);
  }
  static const char kSummaryReply[] = "abc\r\n1\r\n0\r\n1\t10\tA (0x1)\tdate\t\r\n";  // and one NUL
  // sizeof counts the array's terminating NUL, so the expected bytes end in exactly one NUL.
  EXPECT_EQ(replyBytes("abc", 1, 0, "1\t10\tA (0x1)\tdate\t"), std::string(kSummaryReply, sizeof kSummaryReply));
}

// Every field ends in a tab, the last one included, so empty names and dates still produce four
// tabs.
TEST(PluginProtocol, DecryptSummaryHasFourTabbedFields) {
  EXPECT_EQ(decryptSummary(3, 10, "Bob (0x0A0B0C0D)", "2026-12-13"), "3\t10\tBob (0x0A0B0C0D)\t2026-12-13\t");
  EXPECT_EQ(decryptSummary(1, 0, "", ""), "1\t0\t\t\t");
}

}  // namespace
}  // namespace ql::qlpgp
