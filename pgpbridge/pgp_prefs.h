#pragma once
// The PGP preferences file ("PGPprefs.txt", name=value lines, long values continued over lines)
// and the preference items the library reads from it.
#include <string>
#include <string_view>
#include <vector>

#include "pgpbridge/sdk/pgp_errors.h"

namespace pgpbridge {

// Which preference items to read.
enum : unsigned { kPrefPublicRing = 1, kPrefSecretRing = 2, kPrefRandomSeed = 4, kPrefDefaultKey = 8, kPrefGroupFile = 16 };

struct Preferences {
  std::string publicRing, secretRing, randomSeed, groupFile, defaultKeyId;
};

class PrefsFile {
 public:
  // folder: the PGP folder below the user's application data, with a trailing separator.
  void setFolder(const std::string& folder) { folder_ = folder; }
  const std::string& folder() const { return folder_; }
  std::string fileName() const { return folder_ + "PGPprefs.txt"; }
  std::string groupFileName() const { return folder_ + "PGPgroup.pgr"; }

  // Reads the asked items; 0 or kPGPError_PreferencesNotReadable.
  pgpsdk::PGPError read(unsigned mask, Preferences& prefs) const;
  // The cipher numbers of "AllowedAlgorithmsList1" to "...8", up to the first missing one.
  pgpsdk::PGPError preferredAlgorithms(std::vector<int>& algorithms) const;
  // A hash number from "HashAlgorithm", 0 when none is named.
  int hashAlgorithm() const;

 private:
  std::string folder_;
};

// The lines of a preferences file with continuations joined: a blank, a backslash and a line
// break go; after a double quote they take that quote and the one opening the next piece along.
std::vector<std::string> joinedPrefLines(std::string_view content);
// The value of name=value among the lines, with a trailing " \" and enclosing quotes removed.
bool prefValue(const std::vector<std::string>& lines, std::string_view name, std::string& value);
// "0x" and more than 16 digits (trailing zeros not counted) is cut to "0x" and the last 16.
std::string normaliseDefaultKeyId(std::string id);

}  // namespace pgpbridge
