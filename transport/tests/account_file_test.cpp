/*
 * Tests the account-file reader. It covers parsing of key=value text by the receive and send
 * readers with their defaults, numeric values, completeness for receiving, scrambled files read
 * with the default key and with a given one, the error texts, and account names taken from file
 * names. Most parsing rules are checked from a table, where each Case pairs a reader and a file
 * text with a check on the resulting Account.
 */
#include "transport/account_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>

#include "base/scrambler.h"
#include "transport/tests/temp_dir.h"

namespace ql::transport {
namespace {

using Check = std::function<void(const Account&)>;

// One table row: `what` names the case in the failure trace, and `text` is the whole file content.
struct Case {
  const char* what;
  AccountReader reader;
  const char* text;
  Check check;
};

// Parses the text, then applies the defaults as a read from a file would. The fixed accounts
// directory is what relative AccountDir values are joined to.
Account read(AccountReader reader, std::string_view text) {
  Account a = parseAccountText(text, reader);
  applyAccountDefaults(a, reader, "C:\\Quillo\\User\\anna\\Accounts\\");
  return a;
}

TEST(TransportAccountFile, ReadingRulesAndDefaults) {
  const auto R = AccountReader::Receive;
  const auto S = AccountReader::Send;
  // A value that is present but out of range is replaced, while most missing keys stay 0. For
  // example, a PopTimeout of -5 gives 60, but no PopTimeout gives 0.
  const Case cases[] = {
      {"value containing =", R, "Password=a=b\r\n", [](const Account& a) { EXPECT_EQ(a.password, "a=b"); }},
      {"blanks kept", R, "Password= x \r\nLogin=  anna\r\n",
       [](const Account& a) {
         // Values are taken byte for byte after the first "=", blanks included.
         EXPECT_EQ(a.password, " x ");
         EXPECT_EQ(a.login, "  anna");
       }},
      {"negative PopTimeout", R, "PopTimeout=-5\r\n", [](const Account& a) { EXPECT_EQ(a.popTimeout, 60); }},
      {"negative PopTimeout, send", S, "PopTimeout=-5\r\n", [](const Account& a) { EXPECT_EQ(a.popTimeout, 60); }},
      {"short PopBufferLen", R, "PopBufferLen=16\r\n", [](const Account& a) { EXPECT_EQ(a.popBufferLen, 1024); }},
      {"PopBufferLen kept from 32", R, "PopBufferLen=32\r\n", [](const Account& a) { EXPECT_EQ(a.popBufferLen, 32); }},
      {"short BufferLen", S, "BufferLen=16\r\n", [](const Account& a) { EXPECT_EQ(a.bufferLen, 512); }},
      {"missing keys, receive", R, "",
       [](const Account& a) {
         // With no keys at all, the server stays empty and the port and timeout stay 0. Only the
         // buffer length and the inbox directory get values.
         EXPECT_EQ(a.popServer, "");
         EXPECT_EQ(a.popPort, 0);
         EXPECT_EQ(a.popTimeout, 0);  // the library's own default
         // A PopBufferLen of 16 is also raised to 1024, while 32 is kept.
         EXPECT_EQ(a.popBufferLen, 1024);
         EXPECT_EQ(a.onlyUnread, 0);
         // Without AccountDir the inbox stays relative.
         EXPECT_EQ(a.inboxDir, "in\\");
       }},
      {"missing keys, send", S, "",
       [](const Account& a) {
         EXPECT_EQ(a.maxRecipients, 10);
         EXPECT_EQ(a.bufferLen, 512);
         EXPECT_EQ(a.smtpTimeout, 0);
         // The send reader gives receive-only values no default.
         EXPECT_EQ(a.popBufferLen, 0);  // not the send module's
       }},
      {"negative SmtpTimeout and MaxRecipients", S, "SmtpTimeout=-1\r\nMaxRecipients=-3\r\n",
       [](const Account& a) {
         // A negative MaxRecipients falls back to the same 10 as a missing one, unlike
         // SmtpTimeout, which stays 0 when missing.
         EXPECT_EQ(a.smtpTimeout, 60);
         EXPECT_EQ(a.maxRecipients, 10);
       }},
      {"LF-only lines", R, "POPServer=pop.example.test\nLogin=anna\nPassword=geheim\n",
       [](const Account& a) {
         EXPECT_EQ(a.popServer, "pop.example.test");
         EXPECT_EQ(a.login, "anna");
         EXPECT_EQ(a.password, "geheim");
       }},
      {"no line end after the last line", R, "Login=anna\r\nPassword=geheim",
       [](const Account& a) { EXPECT_EQ(a.password, "geheim"); }},
      {"later line wins", R, "POPServer=a\r\nPOPServer=b\r\n", [](const Account& a) { EXPECT_EQ(a.popServer, "b"); }},
      {"TimeOut then PopTimeout", R, "TimeOut=30\r\nPopTimeout=45\r\n",
       [](const Account& a) { EXPECT_EQ(a.popTimeout, 45); }},
      {"PopTimeout then TimeOut", R, "PopTimeout=45\r\nTimeOut=30\r\n",
       [](const Account& a) { EXPECT_EQ(a.popTimeout, 30); }},
      {"TimeOut sets both when sending", S, "SmtpTimeout=10\r\nTimeOut=30\r\n",
       [](const Account& a) {
         // TimeOut is shared by both readers: for the send reader it sets both timeouts and
         // overrides the SmtpTimeout read before it.
         EXPECT_EQ(a.smtpTimeout, 30);
         EXPECT_EQ(a.popTimeout, 30);
       }},
      {"keys are case-sensitive", R, "popserver=x\r\nPOPSERVER=y\r\n",
       [](const Account& a) { EXPECT_EQ(a.popServer, ""); }},
      {"line without = and unknown keys ignored", R, "Login\r\nFoo=bar\r\nLogin=anna\r\n",
       [](const Account& a) { EXPECT_EQ(a.login, "anna"); }},
      {"receive reader leaves send keys", R, "SMTPServer=smtp\r\nBufferLen=100\r\n",
       [](const Account& a) {
         EXPECT_EQ(a.smtpServer, "");
         EXPECT_EQ(a.bufferLen, 0);
       }},
      {"send reader leaves receive keys", S, "DelAfterLoad=1\r\nSocketStartCheck=5:x\r\nSocketStartSend=5:y\r\n",
       [](const Account& a) {
         // SocketStartSend is read by both readers, while SocketStartCheck and DelAfterLoad are
         // read only by the receive reader.
         EXPECT_EQ(a.delAfterLoad, 0);
         EXPECT_EQ(a.socketStartCheck, "");
         EXPECT_EQ(a.socketStartSend, "5:y");
       }},
      {"relative account directory", R, "AccountDir=..\\Mail\\anna\\\r\n",
       [](const Account& a) {
         EXPECT_EQ(a.accountDir, "C:\\Quillo\\User\\anna\\Accounts\\Mail\\anna\\");
         EXPECT_EQ(a.inboxDir, "C:\\Quillo\\User\\anna\\Accounts\\Mail\\anna\\in\\");
       }},
      {"account directory without its backslash", R, "AccountDir=D:\\Mail\\anna\r\n",
       [](const Account& a) { EXPECT_EQ(a.inboxDir, "D:\\Mail\\anna\\in\\"); }},
      {"all receive keys", R,
       "EMail=anna@example.test\r\nPOPPort=995\r\nIgnorePassword=1\r\nPopUseAPOP=1\r\nSecurePop=2\r\n"
       "DelAfterLoad=1\r\nOnlyUnread=2\r\nMaxLoadSizeKB=500\r\nSocketStartCheck=5:Arcor:1\r\n",
       [](const Account& a) {
         EXPECT_EQ(a.email, "anna@example.test");
         EXPECT_EQ(a.popPort, 995);
         EXPECT_EQ(a.ignorePassword, 1);
         EXPECT_EQ(a.popUseApop, 1);
         EXPECT_EQ(a.securePop, 2);
         EXPECT_EQ(a.delAfterLoad, 1);
         EXPECT_EQ(a.onlyUnread, 2);
         EXPECT_EQ(a.maxLoadSizeKb, 500);
         EXPECT_EQ(a.socketStartCheck, "5:Arcor:1");
       }},
      {"all send keys", S,
       "SMTPServer=smtp.example.test\r\nSMTPPort=587\r\nSMTPAuth=1\r\nSMTPAuthUser=1\r\nSMTPLogin=al\r\n"
       "SMTPPassword=pw\r\nSecureSmtp=1\r\nSmtpAfterPop=2\r\nMaxRecipients=25\r\nBufferLen=4096\r\n",
       [](const Account& a) {
         EXPECT_EQ(a.smtpServer, "smtp.example.test");
         EXPECT_EQ(a.smtpPort, 587);
         EXPECT_EQ(a.smtpAuth, 1);
         EXPECT_EQ(a.smtpAuthUser, 1);
         EXPECT_EQ(a.smtpLogin, "al");
         EXPECT_EQ(a.smtpPassword, "pw");
         EXPECT_EQ(a.secureSmtp, 1);
         EXPECT_EQ(a.smtpAfterPop, 2);
         EXPECT_EQ(a.maxRecipients, 25);
         EXPECT_EQ(a.bufferLen, 4096);
       }},
  };
  // SCOPED_TRACE names the failing case, since every row runs inside one test.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.check(read(c.reader, c.text));
  }
}

TEST(TransportAccountFile, NumbersAreReadFromTheStartOfTheValue) {
  struct NumberCase {
    const char* value;
    int expected;
  };
  // Reading stops at the first character that cannot continue a decimal number. Leading blanks and
  // one sign are taken, an exponent is not, and a blank between the sign and the digits gives 0. A
  // fraction rounds to the nearest integer with ties to even (2.5 gives 2, 3.5 gives 4), and
  // values out of range clamp to INT_MAX or INT_MIN.
  const NumberCase cases[] = {
      {"42", 42},       {"  42abc", 42}, {"-7 ", -7},           {"+3", 3},          {"abc", 0},
      {"", 0},          {" ", 0},        {"2.5", 2},            {"3.5", 4},         {"2.6x", 3},
      {"1e3", 1},       {"- 5", 0},      {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(accountNumber(c.value), c.expected) << '"' << c.value << '"';
}

TEST(TransportAccountFile, CompleteForReceivingNeedsServerAndLogin) {
  // Both a POP server and a login are needed; either one alone is not enough.
  EXPECT_TRUE(isCompleteForReceiving(read(AccountReader::Receive, "POPServer=p\r\nLogin=l")));
  EXPECT_FALSE(isCompleteForReceiving(read(AccountReader::Receive, "POPServer=p\r\n")));
  EXPECT_FALSE(isCompleteForReceiving(read(AccountReader::Receive, "Login=l\r\n")));
}

TEST(TransportAccountFile, ReadsScrambledFilesWithTheKeyFromTheSettings) {
  testing::TempDir dir;
  // The last line has no line end and a negative timeout, so the default of 60 must also apply to
  // scrambled files.
  const std::string text = "POPServer=pop.example.test\r\nLogin=anna\r\nPassword=gehe=im\r\nPopTimeout=-5";
  dir.write("Anna.pop", scramble(text, kDefaultScramblerKey));
  dir.write("Bernd.pop", scramble(text, "anderer Schl\xFCssel"));

  // No key is passed, so the default scrambler key is used.
  auto anna = readAccount(dir.dir(), "Anna", AccountReader::Receive);
  ASSERT_TRUE(anna.ok) << anna.errorText;
  EXPECT_EQ(anna.account.name, "Anna");
  EXPECT_EQ(anna.account.popServer, "pop.example.test");
  EXPECT_EQ(anna.account.password, "gehe=im");
  EXPECT_EQ(anna.account.popTimeout, 60);

  auto bernd = readAccount(dir.dir(), "Bernd", AccountReader::Send, "anderer Schl\xFCssel");
  ASSERT_TRUE(bernd.ok);
  EXPECT_EQ(bernd.account.login, "anna");

  auto wrongKey = readAccount(dir.dir(), "Bernd", AccountReader::Receive);
  ASSERT_TRUE(wrongKey.ok);  // nothing tells a wrong key from garbage: the data are just unusable
  EXPECT_FALSE(isCompleteForReceiving(wrongKey.account));
}

TEST(TransportAccountFile, ErrorTextsOfBothReaders) {
  testing::TempDir dir;
  const std::string path = dir.file("Fehlt.pop");
  // The two readers' not-found texts differ by a period before the comma, and both end with the
  // full path.
  EXPECT_EQ(readAccount(dir.dir(), "Fehlt", AccountReader::Receive).errorText, "Datei nicht gefunden, " + path);
  EXPECT_EQ(readAccount(dir.dir(), "Fehlt", AccountReader::Send).errorText, "Datei nicht gefunden., " + path);
  EXPECT_EQ(accountNotFoundText("Anna"), "Account nicht gefunden (Anna)");

  // a read error other than a missing file: the system's text, ", " and the path
  std::filesystem::create_directory(dir.file("Ordner.pop"));
  // A directory with an account file's name cannot be read as one, which yields the system's error
  // text instead of the not-found text.
  auto r = readAccount(dir.dir(), "Ordner", AccountReader::Receive);
  EXPECT_FALSE(r.ok);
  const std::string suffix = ", " + dir.file("Ordner.pop");
  ASSERT_GT(r.errorText.size(), suffix.size());
  EXPECT_EQ(r.errorText.substr(r.errorText.size() - suffix.size()), suffix);
  EXPECT_EQ(r.errorText.find("Datei nicht gefunden"), std::string::npos);

  // the file reader is replaceable: its error text is passed on
  auto failing = [](const std::string&) {
    FileReadResult f;
    f.errorText = "Zugriff verweigert";
    return f;
  };
  // The path in the text is the directory, the name and ".pop" joined as given.
  EXPECT_EQ(readAccount("A\\", "x", AccountReader::Send, kDefaultScramblerKey, failing).errorText,
            "Zugriff verweigert, A\\x.pop");
}

TEST(TransportAccountList, NamesFromFileNames) {
  const std::vector<std::string> files = {"zeta.pop", "Anna.POP", "bERND.pop", "notes.txt",
                                          "x.pop.bak", ".pop",     "\xE4rger.pop"};
  // Only names ending in .pop, in any case, count, so ".pop" with no name and "x.pop.bak" are
  // dropped. Each name gets an upper-case first letter and lower case after it, also for the
  // non-ASCII first letter. The list is sorted by byte value, which puts that name after "Zeta".
  EXPECT_EQ(accountNamesFromFileNames(files), (std::vector<std::string>{"Anna", "Bernd", "Zeta", "\xC4rger"}));
  EXPECT_TRUE(accountNamesFromFileNames({}).empty());
}

TEST(TransportAccountList, ListsFilesOfTheAccountsDirectoryOnly) {
  testing::TempDir dir;
  dir.write("post.pop", "");
  dir.write("Arbeit.pop", "");
  dir.write("post.uid", "");
  dir.write("m\xFCller.pop", "");  // named in the system's code page, as the client writes it
  std::filesystem::create_directory(dir.file("Ordner.pop"));
  // Directories are skipped even when they have a .pop name, and other extensions are ignored.
  EXPECT_EQ(listAccounts(dir.dir()), (std::vector<std::string>{"Arbeit", "M\xFCller", "Post"}));
  // A missing directory lists nothing rather than failing.
  EXPECT_TRUE(listAccounts(dir.file("gibt-es-nicht")).empty());
}

}  // namespace
}  // namespace ql::transport
