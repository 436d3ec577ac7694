// qlpgp.exe under Wine with the PGP library back-end for real: the stand-in main program starts
// it, sends the requests with clipboard texts and files, and records the replies. The keys are
// made by Debian's gpg (qlpgp/tests/make_plugin_keys.sh); what the plug-in encrypts is left for
// gpg to read after this test (qlpgp/tests/gpg_decrypts_plugin_output.sh).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "base/text.h"
#include "qlpgp/plugin_protocol.h"
#include "qlpgp/plugin_texts.h"
#include "qlpgp/recipients.h"
#include "tests/e2e/e2e_support_win.h"

namespace ql::e2e {
namespace {

using namespace ql::qlpgp;

std::string keysDir() {
  const char* d = std::getenv("QL_PLUGIN_KEYS");
  return d ? std::string("Z:") + d + "\\" : std::string();
}

std::string crlf(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

struct ReplyRecord {
  unsigned code = 0;
  std::string id;
  int result = -1;
  int error = -1;
  unsigned long bytes = 0;
  std::string text;
};

struct StandinRun {
  std::vector<std::string> lines;
  std::vector<ReplyRecord> replies;
  std::string text() const {
    std::string t;
    for (const std::string& l : lines) t += l + "|";
    return t;
  }
  bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  const ReplyRecord& reply(const std::string& id) const {
    for (const ReplyRecord& r : replies)
      if (r.id == id) return r;
    static ReplyRecord none;
    ADD_FAILURE() << "no reply " << id;
    return none;
  }
};

class PgpPluginE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(keysDir().empty()) << "QL_PLUGIN_KEYS not set";
    ASSERT_TRUE(std::filesystem::exists(keysDir() + "pubring.pkr"));
    // the PGP preferences name the key set's rings (read by the library, never by the plug-in)
    char appData[MAX_PATH] = {};
    DWORD size = sizeof appData;
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                            0, KEY_READ, &key),
              ERROR_SUCCESS);
    RegQueryValueExA(key, "AppData", nullptr, nullptr, reinterpret_cast<BYTE*>(appData), &size);
    RegCloseKey(key);
    std::string prefs = "PublicKeyringFile=\"" + keysDir() + "pubring.pkr\"\r\nPrivateKeyringFile=\"" + keysDir() +
                        "secring.skr\"\r\n";
    for (const char* folder : {"\\Network Associates\\PGP\\", "\\PGP Corporation\\PGP\\"}) {
      std::filesystem::create_directories(std::string(appData) + folder);
      std::string path = std::string(appData) + folder + "PGPprefs.txt";
      ASSERT_FALSE(std::filesystem::exists(path)) << "PGP preferences of someone else: " << path;
      ASSERT_TRUE(writeFile(path, prefs));
      prefsFiles.push_back(path);
    }
  }
  void TearDown() override {
    for (const std::string& path : prefsFiles) DeleteFileA(path.c_str());
  }

  std::string userDir(const std::string& ini) {
    std::string dir = tmp.file("User" + std::to_string(++dirs) + "\\");
    std::filesystem::create_directories(dir);
    if (!ini.empty()) writeFile(dir + "user.ini", ini);
    return dir;
  }
  std::string file(const std::string& name, const std::string& bytes) {
    std::string path = tmp.file(name);
    writeFile(path, bytes);
    return path;
  }
  std::string clipRequest(const std::string& id, int mode, const std::string& recipients) {
    ActionRequest r;
    r.kind = kEncryptClipboard;
    r.requestId = id;
    r.mode = mode;
    r.recipients = recipients;
    return file(id + ".req", replaceAll(actionRequestText(r), "\r\n0\r\n", "\r\n{owner}\r\n"));
  }
  std::string decryptRequest(const std::string& id) { return file(id + ".req", id + "\r\n{owner}\r\niso-8859-1\r\n"); }
  std::string fileRequest(const std::string& id, const std::string& path, const std::string& rcp) {
    return file(id + ".req", id + "\r\n{owner}\r\n2\r\n" + path + "\r\n0\r\n1\r\n" + rcp + "\r\n");
  }

  StandinRun run(const std::string& dir, const std::string& script) {
    std::string scriptPath = file("script" + std::to_string(++runs) + ".txt", script);
    std::string record = tmp.file("record" + std::to_string(runs) + ".txt");
    // no backslash before a closing quote: the runtime would read it as an escaped quote
    std::string dirArg = dir.substr(0, dir.find_last_not_of('\\') + 1);
    std::string cmd = "\"" + binDir() + "pgp_client_standin.exe\" \"" + binDir() + "qlpgp.exe\" \"" + dirArg + "\" \"" +
                      scriptPath + "\" \"" + record + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    StandinRun r;
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      ADD_FAILURE() << "stand-in not started";
      return r;
    }
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 110000), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::istringstream in(readFile(record));
    std::string line;
    while (std::getline(in, line)) {
      r.lines.push_back(line);
      std::istringstream f(line);
      std::string word;
      f >> word;
      if (word != "reply") continue;
      int n;
      ReplyRecord rr;
      f >> n >> rr.code >> rr.id >> rr.result >> rr.error >> rr.bytes;
      rr.text = readFile(record + "." + std::to_string(n));
      r.replies.push_back(rr);
    }
    return r;
  }

  TempDir tmp;
  std::vector<std::string> prefsFiles;
  int dirs = 0;
  int runs = 0;
};

const char* kLibraryIni = "[PGP]\r\nPgpPlugin=PGP 6.5.x \\ 7.x.x\r\n";

TEST_F(PgpPluginE2E, ClipboardRoundTripSignatureFileAndQueue) {
  std::string dir = userDir(kLibraryIni);
  const std::string plain = "Geheimer Text f\xfcr Paula.\r\nZweite Zeile.\r\n";
  const std::string signedText = crlf(readFile(keysDir() + "gpg-signed.asc"));
  const std::string mail = "Hallo Paula,\r\n.\r\nein Brief.";
  std::string mailPath = file("mail.txt", mail);
  std::string rcp(kRecipientRecordSize, ' ');
  rcp.replace(kRecipientUserOffset, 12, "Paula Plugin");
  rcp.replace(kRecipientAddressOffset, 17, "paula@example.com");
  std::string rcpPath = file("mail.rcp", rcp);
  std::string s;
  s += "start\n";
  s += "request\t20000\n";
  s += "clipboard\t" + file("plain.txt", plain) + "\n";
  s += "send\t20012\t" + clipRequest("enc1", 2, "Paula Plugin\tpaula@example.com") + "\n";
  s += "wait\t1\n";
  s += "saveclip\t" + tmp.file("enc1.asc") + "\n";
  s += "wrapclip\t" + file("before.txt", "Vorher\r\n") + "\t" + file("after.txt", "Nachher\r\n") + "\n";
  s += "send\t20010\t" + decryptRequest("dec1") + "\n";
  s += "wait\t2\n";
  s += "saveclip\t" + tmp.file("dec1.txt") + "\n";
  s += "clipboard\t" + file("signed.txt", "Text davor\r\n" + signedText) + "\n";
  s += "send\t20010\t" + decryptRequest("ver1") + "\n";
  s += "wait\t3\n";
  s += "clipboard\t" + file("plain2.txt", "F\xfcr gpg bestimmt.") + "\n";
  s += "send\t20012\t" + clipRequest("forgpg", 2, "Paula\tpaula@example.com") + "\n";
  s += "wait\t4\n";
  s += "saveclip\t" + keysDir() + "plugin-encrypted.asc\n";
  s += "send\t20011\t" + fileRequest("file1", mailPath, rcpPath) + "\n";
  s += "wait\t5\n";
  // two requests before the first was taken
  s += "clipboard\t" + tmp.file("plain.txt") + "\n";
  s += "send\t20012\t" + clipRequest("q1", 2, "P\tpaula@example.com") + "\n";
  s += "send\t20012\t" + clipRequest("q2", 2, "P\tpaula@example.com") + "\n";
  s += "wait\t7\n";
  s += "send\t20013\t" + file("dir.txt", toUpperAnsi(dir)) + "\n";
  s += "send\t20013\t" + file("otherdir.txt", "C:\\anderswo\\") + "\n";
  s += "end\n";
  StandinRun r = run(dir, s);
  writeFile(keysDir() + "plugin-plain.txt", "F\xfcr gpg bestimmt.\r\n");

  ASSERT_TRUE(r.has("started")) << readFile(tmp.file("record1.txt"));
  EXPECT_TRUE(r.has("request 20000 2"));
  EXPECT_TRUE(r.has("ended"));
  ASSERT_EQ(r.replies.size(), 7u);
  for (const ReplyRecord& rr : r.replies) EXPECT_EQ(rr.result, 1) << rr.id << ": " << rr.text;

  EXPECT_EQ(readFile(tmp.file("enc1.asc")).rfind("-----BEGIN PGP MESSAGE-----", 0), 0u);
  EXPECT_EQ(readFile(tmp.file("dec1.txt")), "Vorher\r\n" + plain + "Nachher\r\n");
  EXPECT_EQ(r.reply("dec1").text, "1\t0\t\t\t");
  EXPECT_EQ(r.reply("dec1").code, kDecrypt);

  const ReplyRecord& ver = r.reply("ver1");
  EXPECT_EQ(ver.text.substr(0, 5), "2\t10\t") << ver.text;
  EXPECT_NE(ver.text.find("Quentin Quelle <quentin@example.com> (0x"), std::string::npos) << ver.text;

  std::string encrypted = readFile(mailPath);
  EXPECT_EQ(encrypted.rfind("-----BEGIN PGP MESSAGE-----", 0), 0u);
  EXPECT_EQ(encrypted.substr(encrypted.size() - 2), "\r\n");
  EXPECT_FALSE(std::filesystem::exists(mailPath + ".tmp"));
  EXPECT_EQ(r.reply("file1").code, kEncryptFile);

  EXPECT_EQ(r.reply("q1").result, 1);
  EXPECT_EQ(r.reply("q2").result, 1);
  EXPECT_TRUE(r.has("accepted 20013 1"));
  EXPECT_TRUE(r.has("accepted 20013 0"));
  // the reply's length: the text, CR LFs and one or two NULs
  for (const ReplyRecord& rr : r.replies) {
    std::size_t body = rr.id.size() + 2 + 1 + 2 + std::to_string(rr.error).size() + 2 + rr.text.size() + 2 + 1;
    EXPECT_EQ(rr.bytes, body + ((body - 20) % 32 == 0 ? 1 : 0)) << rr.id;
  }
}

TEST_F(PgpPluginE2E, ErrorReplies) {
  std::string dir = userDir(kLibraryIni);
  std::string s;
  s += "start\n";
  s += "clipboard\t" + file("text.txt", "Text") + "\n";
  s += "send\t20012\t" + clipRequest("e4", 2, "") + "\n";
  s += "send\t20011\t" + fileRequest("e5", tmp.file("mail.txt"), tmp.file("missing.rcp")) + "\n";
  std::string rcp(kRecipientRecordSize, ' ');
  rcp.replace(kRecipientAddressOffset, 17, "paula@example.com");
  s += "send\t20011\t" + fileRequest("e7", tmp.file("missing.txt"), file("ok.rcp", rcp)) + "\n";
  s += "send\t20010\t" + decryptRequest("e27") + "\n";
  s += "wait\t4\n";
  s += "clipboard\t" + file("empty.txt", "") + "\n";
  s += "send\t20010\t" + decryptRequest("e6") + "\n";
  s += "wait\t5\n";
  s += "end\n";
  StandinRun r = run(dir, s);
  ASSERT_TRUE(r.has("started"));
  ASSERT_EQ(r.replies.size(), 5u) << readFile(tmp.file("record1.txt"));
  struct Row {
    const char* id;
    int error;
    std::string text;
  } rows[] = {
      {"e4", kNoRecipients, ""},
      {"e5", kRecipientFileUnreadable, tmp.file("missing.rcp") + ", " + pluginText(5)},
      {"e7", kFileUnreadable, tmp.file("missing.txt") + ", " + pluginText(5)},
      {"e27", kBackendError, pluginText(27)},
      {"e6", kClipboardEmpty, ""},
  };
  for (const Row& row : rows) {
    const ReplyRecord& rr = r.reply(row.id);
    EXPECT_EQ(rr.result, 0) << row.id;
    EXPECT_EQ(rr.error, row.error) << row.id;
    EXPECT_EQ(rr.text, row.text) << row.id;
  }
  EXPECT_FALSE(std::filesystem::exists(tmp.file("missing.txt")));

  // no back-end configured
  std::string none = userDir("[PGP]\r\nPgpPlugin=\r\n");
  std::string t;
  t += "start\n";
  t += "clipboard\t" + tmp.file("text.txt") + "\n";
  t += "send\t20012\t" + clipRequest("e35", 3, "P\tpaula@example.com") + "\n";
  t += "wait\t1\n";
  t += "end\n";
  StandinRun n = run(none, t);
  const ReplyRecord& rr = n.reply("e35");
  EXPECT_EQ(rr.result, 0);
  EXPECT_EQ(rr.error, kBackendError);
  EXPECT_EQ(rr.text, pluginText(35));
}

TEST_F(PgpPluginE2E, RequestsAnsweredAtOnce) {
  std::string dir = userDir(std::string(kLibraryIni) + "PgpPassphraseCache=3\r\n");
  std::string s;
  s += "start\n";
  s += "request\t20000\n";
  s += "request\t20008\n";  // nothing cached
  s += "request\t20003\n";
  s += "request\t20007\n";
  s += "clipboard\t" + file("saved.txt", "Gesichert") + "\n";
  s += "request\t20014\t0\n";
  s += "clipboard\t" + file("other.txt", "Zwischendurch") + "\n";
  s += "request\t20014\t1\n";
  s += "saveclip\t" + tmp.file("restored.txt") + "\n";
  s += "send\t20009\t" + file("any.txt", "egal") + "\n";
  s += "request\t20005\n";  // cache mode 3: keeps running
  s += "request\t20000\n";
  s += "end\n";
  StandinRun r = run(dir, s);
  ASSERT_TRUE(r.has("started"));
  std::vector<std::string> want = {"started",           "request 20000 2", "request 20008 0",
                                   "request 20003 0",   "request 20007 0", "request 20014 0",
                                   "request 20014 0",   "accepted 20009 1", "request 20005 0",
                                   "request 20000 2",   "ended"};
  EXPECT_EQ(r.lines, want);
  EXPECT_TRUE(r.replies.empty());  // 20009 is never answered
  EXPECT_EQ(readFile(tmp.file("restored.txt")), "Gesichert");
}

TEST_F(PgpPluginE2E, StartIsRefusedWithItsReason) {
  struct Row {
    const char* name;
    std::string dir;
    const char* number;
    std::string want;
  } rows[] = {
      {"message number differs", userDir(kLibraryIni), "\t1234", "startfailed 1"},
      {"user directory missing", tmp.file("nowhere\\"), "", "startfailed 2"},
      {"no user.ini", userDir(""), "", "startfailed 3"},
  };
  for (const Row& row : rows) {
    StandinRun r = run(row.dir, std::string("start") + row.number + "\n");
    EXPECT_TRUE(r.has(row.want)) << row.name << ": " << r.text();
    EXPECT_TRUE(r.has("ended")) << row.name;
  }
}

}  // namespace
}  // namespace ql::e2e
