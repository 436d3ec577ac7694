// A queued mail read from its files and sent through the SMTP engine to the loopback Postfix of
// tests/servers/mailservers.sh: what arrives is the message file without its control line, the
// recipient records carry the server's answers, and the header file is what was sent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "send/queue_files.h"
#include "transport/smtp_client.h"
#include "transport/tests/posix_socket_stream.h"
#include "transport/tests/temp_dir.h"

namespace ql::send {
namespace {

using transport::SmtpClient;
using transport::testing::PosixSocketStream;
using transport::testing::TempDir;

// Delivery is asynchronous: the file holding `marker` in the user's maildir, once it is there;
// Postfix writes it with LF line ends, given back here as CR LF.
std::string arrivedMail(const std::string& user, const std::string& marker) {
  // Mail lands in the new folder of the user's maildir under QL_MAIL_DIR.
  const std::filesystem::path dir = std::filesystem::path(std::getenv("QL_MAIL_DIR")) / user / "new";
  // Polls up to 300 times at 100 ms, about 30 seconds in all.
  for (int attempt = 0; attempt < 300; ++attempt) {
    std::error_code ec;
    // The error_code overload yields no entries instead of throwing while the folder does not
    // exist yet.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (text.find(marker) == std::string::npos) continue;
      std::string crlf;
      // Each LF becomes CR LF so the text compares with the mail as written.
      for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
      return crlf;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Empty means nothing arrived in time; the caller asserts on it.
  return {};
}

class QueueSendPostfix : public ::testing::TestWithParam<int> {};

TEST_P(QueueSendPostfix, QueuedMailArrivesWithoutItsControlLine) {
  const char* port = std::getenv("QL_SMTP_PORT");
  // Without both variables from the server script the test is skipped, not failed.
  if (!port || !std::getenv("QL_MAIL_DIR"))
    GTEST_SKIP() << "QL_SMTP_PORT and QL_MAIL_DIR unset: start tests/servers/mailservers.sh and load its servers.env";
  const int bufferLen = GetParam();
  // Process id and BufferLen in the marker keep a mail from an earlier run or another parameter
  // from matching.
  const std::string marker = "queued." + std::to_string(::getpid()) + "." + std::to_string(bufferLen) + "@quillo.test";
  // A folded To header and body lines with one and two leading dots, which must arrive byte for
  // byte.
  const std::string mail = "From: bob@example.test\r\nTo: alice@example.test,\r\n carol@example.org\r\n"
                           "Subject: Warteschlange\r\nDate: Sun, 13 Dec 2026 00:00:00 +0000\r\nMessage-ID: <" +
                           marker + ">\r\n\r\n.\r\n..two\r\nText\r\n";
  TempDir dir;
  // The control line is 30 item bytes, 50 blanks and CR LF, 82 bytes, longer than the 1- and
  // 32-byte chunks.
  dir.write("m.snd", "X-QLSEND:Account=Privat;DSN=0;" + std::string(50, ' ') + "\r\n" + mail);
  std::string records;
  // The server is expected to refuse the middle address; the other two are users whose maildirs
  // are checked below.
  for (const char* to : {"alice@example.test", "blocked@example.test", "carol@example.org"}) {
    RecipientRecord r = RecipientRecord::make(kRecipientToSend, to);
    records.append(r.bytes.data(), r.bytes.size());
  }
  dir.write("m.rcp", records);

  PosixSocketStream stream;
  SmtpClient smtp(stream);
  ASSERT_EQ(stream.connectLoopback(std::atoi(port)), "");
  ASSERT_TRUE(smtp.open() && smtp.hello(true, "client.quillo.test")) << smtp.errorText();
  ASSERT_TRUE(smtp.beginMessage("bob@example.test")) << smtp.errorText();
  RecipientFile recipients;
  std::string error;
  ASSERT_TRUE(recipients.open(dir.file("m.rcp"), error)) << error;
  for (long i = 0; i < recipients.count(); ++i) {
    RecipientRecord r;
    ASSERT_TRUE(recipients.read(i, r));
    // Each record's state is set from the server's answer and written back before the message data
    // goes out.
    r.setState(smtp.addRecipient(r.address()) ? kRecipientAccepted : kRecipientRefused);
    ASSERT_TRUE(recipients.write(i, r));
  }
  QueuedMessageReader reader;
  ASSERT_TRUE(reader.open(dir.file("m.snd"), bufferLen, error)) << error;
  std::string chunk;
  QueuedMessageReader::Status status;
  while ((status = reader.next(chunk, error)) == QueuedMessageReader::Status::Chunk)
    ASSERT_EQ(smtp.write(chunk.data(), chunk.size()), static_cast<long>(chunk.size())) << smtp.errorText();
  ASSERT_EQ(status, QueuedMessageReader::Status::End) << error;
  ASSERT_TRUE(smtp.endMessage()) << smtp.errorText();
  smtp.disconnect();

  ASSERT_TRUE(recipients.markTransmitted());
  // After markTransmitted the accepted records read as done and the refused one keeps its state,
  // so none is left to retry.
  const std::int16_t expected[] = {kRecipientDone, kRecipientRefused, kRecipientDone};
  for (long i = 0; i < 3; ++i) {
    RecipientRecord r;
    ASSERT_TRUE(recipients.read(i, r));
    EXPECT_EQ(r.state(), expected[i]) << r.address();
  }
  EXPECT_EQ(writeRemainingRecipients(dir.dir(), "m", recipients, error), RemainingResult::NoneLeft);
  recipients.close();
  const std::string header = reader.header().text();
  ASSERT_TRUE(finishMail(dir.dir(), "m", &header, error)) << error;
  // The header file holds the sent header with the folded To line joined and no control line.
  EXPECT_EQ(dir.read("m.hdr"), "From: bob@example.test\r\nTo: alice@example.test, carol@example.org\r\n"
                               "Subject: Warteschlange\r\nDate: Sun, 13 Dec 2026 00:00:00 +0000\r\nMessage-ID: <" +
                                   marker + ">\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("m.snd")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("m.rcp")));

  for (const char* user : {"alice", "carol"}) {
    const std::string arrived = arrivedMail(user, marker);
    ASSERT_FALSE(arrived.empty()) << "nothing in " << user << "'s maildir";
    // The server puts its own header lines in front, so only the end must equal the mail.
    EXPECT_TRUE(arrived.size() >= mail.size() && arrived.ends_with(mail)) << arrived;
    EXPECT_EQ(arrived.find("X-QLSEND"), std::string::npos);
  }
}

// One byte, 32 bytes within the control line, and 65536 bytes holding the whole file in one chunk.
INSTANTIATE_TEST_SUITE_P(BufferLen, QueueSendPostfix, ::testing::Values(1, 32, 65536));

}  // namespace
}  // namespace ql::send
