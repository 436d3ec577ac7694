#pragma once
// One forward pass over a raw message that finds its parts: headers kept, contents recorded as
// byte ranges. Bounded: nesting beyond kMaxMimeDepth and parts beyond kMaxMimeParts are not
// split further (their bytes stay in the content of the enclosing part, nothing is dropped).
#include <istream>
#include <vector>

#include "maildriver/mime/mime_part.h"

namespace ql::mail {

// The parts in numbering order; false when the stream could not be read.
bool parseMimeStructure(std::istream& in, std::vector<MimePart>& parts);

// Media type and transfer encoding of a part from its headers (and its parent's type).
void describePart(MimePart& part, const MimePart* parent);

}  // namespace ql::mail
