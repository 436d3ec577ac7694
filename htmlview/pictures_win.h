#pragma once
// The pictures of a mail, decoded for painting: PNG (libpng), JPEG (libjpeg-turbo) and the
// first frame of a GIF (a small decoder of our own), as 32-bit device-independent bitmaps.
// Only pictures the caller hands over are known: "cid:" sources naming a part of the mail.
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "htmlview/engine/layout.h"
#include "htmlview/picture.h"

namespace ql::html {

// The content id a "cid:" source names ("cid:a%40b" -> "a@b"), empty when the source is not
// one (web and file addresses are never pictures of the mail).
std::string contentIdOf(std::string_view source);

class PictureSet final : public ImageSizes {
 public:
  PictureSet() = default;
  PictureSet(const PictureSet&) = delete;
  PictureSet& operator=(const PictureSet&) = delete;
  ~PictureSet() override;

  // Hands over a part of the mail by its Content-ID (angle brackets are dropped, letters
  // compared in either case; a later part of the same id replaces the earlier); false when
  // its bytes are no picture we can decode.
  bool add(std::string_view contentId, std::string_view bytes);
  void clear();

  std::optional<Size> sizeOf(std::string_view src) override;
  // The decoded picture of a source, null when there is none.
  const Picture* find(std::string_view src) const;
  // The picture as a DIB section (made on first use, kept with the set), null when none.
  HBITMAP bitmap(std::string_view src);

 private:
  struct Entry {
    Picture picture;
    HBITMAP bitmap = nullptr;
  };
  // Content-IDs as mail programs match them: letters in either case are the same
  struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::map<std::string, Entry, NoCaseLess> entries_;
};

// Paints a picture scaled into `target` (AlphaBlend where it has transparent pixels).
void drawPicture(HDC dc, const Picture& picture, HBITMAP bitmap, const RECT& target);

}  // namespace ql::html
