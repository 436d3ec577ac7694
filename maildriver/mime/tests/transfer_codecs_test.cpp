#include "maildriver/mime/transfer_codecs.h"

#include <gtest/gtest.h>

#include <random>

namespace ql::mail {
namespace {

// Feeds `input` in two pieces split at every position, and byte by byte: a streaming decoder
// must give the same bytes however its input is cut.
template <typename Decoder>
void expectSameForEverySplit(std::string_view input, const std::string& expected) {
  for (std::size_t cut = 0; cut <= input.size(); ++cut) {
    StringSink sink;
    Decoder dec;
    dec.feed(input.substr(0, cut), sink);
    dec.feed(input.substr(cut), sink);
    dec.finish(sink);
    ASSERT_EQ(sink.data(), expected) << "input split at " << cut << ": " << input;
  }
  StringSink sink;
  Decoder dec;
  for (char c : input) dec.feed(std::string_view(&c, 1), sink);
  dec.finish(sink);
  EXPECT_EQ(sink.data(), expected) << "byte by byte: " << input;
}

struct Case {
  const char* input;
  std::string expected;
};

TEST(Base64Decoder, DecodesMailBase64AsMailersWriteIt) {
  const Case cases[] = {
      {"SGFsbG8gV2VsdA==", "Hallo Welt"},
      {"SGFs\r\nbG8g\r\nV2VsdA==\r\n", "Hallo Welt"},            // line breaks skipped
      {"  SGFs bG8g\tV2VsdA==", "Hallo Welt"},                   // blanks skipped
      {"SGFsbG8gV2VsdA", "Hallo Welt"},                          // padding missing at the end
      {"YQ==YWJj", "a"},                                         // completed padding ends the data
      {"YWI=", "ab"},
      {"Y*W!I=", "ab"},                                          // stray characters skipped
      {"/+/+", "\xff\xef\xfe"},
      {"", ""},
  };
  for (const auto& c : cases) expectSameForEverySplit<Base64Decoder>(c.input, c.expected);
}

TEST(Base64Decoder, ReportsALoneTrailingCharacter) {
  StringSink sink;
  Base64Decoder dec;
  dec.feed("YWJjZ", sink);
  dec.finish(sink);
  EXPECT_EQ(sink.data(), "abc");
  EXPECT_FALSE(dec.complete());
}

TEST(Base64Encoder, RoundTripsBinaryInLinesOf76) {
  std::mt19937 rng(7);
  for (std::size_t size : {0u, 1u, 2u, 3u, 56u, 57u, 58u, 1000u, 4099u}) {
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    std::string encoded = encodeBase64(data);
    std::size_t start = 0;
    while (start < encoded.size()) {
      auto end = encoded.find("\r\n", start);
      ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
      EXPECT_LE(end - start, 76u);
      start = end + 2;
    }
    StringSink sink;
    Base64Decoder dec;
    dec.feed(encoded, sink);
    dec.finish(sink);
    EXPECT_EQ(sink.data(), data) << "size " << size;
  }
}

TEST(QuotedPrintableDecoder, DecodesEscapesAndSoftBreaks) {
  const Case cases[] = {
      {"Gr=FC=DFe", "Gr\xfc\xdf" "e"},
      {"gr=fc=dfe", "gr\xfc\xdf" "e"},                 // lower-case hex
      {"a=3Db", "a=b"},
      {"lang=\r\nes Wort", "langes Wort"},            // soft break, CR LF
      {"lang=\nes", "langes"},                          // soft break, LF
      {"lang= \t\r\nes", "langes"},                     // blanks before the soft break
      {"Zeile 1\r\nZeile 2 \r\n", "Zeile 1\r\nZeile 2 \r\n"},  // hard breaks and blanks kept
      {"=4x und =", "=4x und "},                        // no escape; "=" at the very end dropped
      {"==41", "=A"},
      {"a = b", "a = b"},
      {"100%", "100%"},
  };
  for (const auto& c : cases) expectSameForEverySplit<QuotedPrintableDecoder>(c.input, c.expected);
  EXPECT_EQ(decodeQuotedPrintable("x=41=\r\n"), "xA");
}

TEST(UudecodeDecoder, DecodesFromBeginToEnd) {
  // "Cat" and a second line, as uuencode writes it.
  const std::string block = "Vorspann\r\nbegin 644 cat.txt\r\n#0V%T\r\n`\r\nend\r\nNachspann\r\n";
  expectSameForEverySplit<UudecodeDecoder>(block, "Cat");
  expectSameForEverySplit<UudecodeDecoder>("begin 600 x\n&86)C9&5F\nend\n", "abcdef");
  expectSameForEverySplit<UudecodeDecoder>("begin 600 x\n&86)C9&5F\n\ntrailing\n", "abcdef");  // empty line ends
}

TEST(UudecodeDecoder, NeedsABeginLineWithAnOctalMode) {
  for (const char* text : {"#0V%T\nend\n", "begin abc x\n#0V%T\nend\n", "begin 644\n#0V%T\n"}) {
    StringSink sink;
    UudecodeDecoder dec;
    dec.feed(text, sink);
    dec.finish(sink);
    EXPECT_EQ(dec.foundBegin(), std::string_view(text) == "begin 644\n#0V%T\n") << text;
  }
}

TEST(DecodeBase64Strict, AcceptsOnlyCleanBase64) {
  struct StrictCase {
    const char* input;
    std::optional<std::string> expected;
  };
  const StrictCase cases[] = {
      {"R3L832U=", std::string("Gr\xfc\xdf" "e")},
      {"YWI=", std::string("ab")},
      {"YQ==", std::string("a")},
      {"YWI", std::string("ab")},   // padding left out
      {"", std::string()},
      {"YW I=", std::nullopt},      // blank inside
      {"Y", std::nullopt},          // a lone sixth
      {"YQ===", std::nullopt},
      {"Y=Q=", std::nullopt},       // padding inside
      {"YQ=", std::nullopt},        // padding that does not complete the quantum
      {"????", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeBase64Strict(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace ql::mail
