#include "transport/md5.h"

#include <gtest/gtest.h>

namespace ql::transport {
namespace {

TEST(TransportMd5, Rfc1321TestSuite) {
  struct Case {
    const char* input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(md5Hex(c.input), c.digest) << '"' << c.input << '"';
}

TEST(TransportMd5, PiecewiseUpdatesAcrossBlockEdges) {
  // a million 'a', fed in pieces that straddle the 64-byte blocks and the 56-byte padding edge
  Md5 md5;
  const std::string piece(55, 'a');
  std::size_t fed = 0;
  while (fed + piece.size() <= 1000000) {
    md5.update(piece);
    fed += piece.size();
  }
  md5.update(std::string(1000000 - fed, 'a'));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (auto b : md5.finish()) hex += std::string{kHex[b >> 4], kHex[b & 15]};
  EXPECT_EQ(hex, "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(TransportMd5, LengthsAroundThePaddingEdge) {
  // digests from Python's hashlib; high bytes check that no byte is taken as signed
  struct Case {
    std::size_t length;
    const char* digest;
  };
  const Case cases[] = {
      {55, "75f8c6cbd2e0f51c84bf4a9925f588b5"},  {56, "530604a58ca3341dce73158e5abdbffd"},
      {63, "29c8fa2d2e67e98411e8077ee730f2cd"},  {64, "c0ce47f88933634697e2bda71b06aaaa"},
      {65, "21a13485028217fb1e0a2d23afd96f70"},  {119, "3c1bf8c119b7d181bf991df510d11d64"},
      {120, "27e4e52d2775c8bfe6313a7445c4f6d2"},
  };
  for (const auto& c : cases) EXPECT_EQ(md5Hex(std::string(c.length, '\x80')), c.digest) << c.length;
}

}  // namespace
}  // namespace ql::transport
