#pragma once
// The preview window ("frmPreview") and the headline/footer dialog ("frmFHConfig"): pages shown as
// they will print, profiles chosen, changed and saved, printer and page set up.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "print/mail_document.h"
#include "print/page_layout.h"
#include "print/preview_settings.h"
#include "print/print_profile.h"

namespace ql::print {

struct PreviewSetup {
  PreviewMode mode = PreviewMode::Preview;
  std::string printDir;     // profiles "*.PRF" and, in preview mode, the job files "*.PPF"
  std::string progDir;      // where "QLPRNT32.INI" lives, with a trailing backslash
  std::string profileName;  // shown first
  ComposeContext ctx;       // as the print run composes its mails
  // Message boxes (text, style) -> the answer; empty: MessageBoxA over the preview.
  std::function<int(const std::string& text, int style)> message;
};

// Shows the preview modally over `owner`. Preview mode: the settings in force when "&Drucken" was
// chosen, nothing for "&Abbrechen" or closing. Editing mode: always nothing ("&Speichern" saves).
std::optional<PrintProfile> showPreview(HWND owner, const PreviewSetup& setup);

// "Kopf- und Fußzeile konfigurieren": true and the patterns changed on "&OK".
bool editHeadlineAndFooter(HWND owner, std::string& headlineCaption, std::string& footerCaption);

// The print area's messages, for whoever drives it: the number of pages; a copy of a page's
// metafile (wParam: index from 0; the caller deletes it); the page shown (from 0).
inline constexpr UINT kViewPageCount = WM_APP + 40;
inline constexpr UINT kViewPageMetafile = WM_APP + 41;
inline constexpr UINT kViewCurrentPage = WM_APP + 42;
inline constexpr const char* kPrintViewClass = "QlPrintView";

// Control ids of the preview window.
enum PreviewControl {
  kIdView = 100,
  kIdProfile,
  kIdPrinter,
  kIdMargins,
  kIdFont,
  kIdLineSpace,
  kIdHeader,
  kIdHeadline,  // the four `optLayout` boxes in a row
  kIdFooter,
  kIdShowAttach,
  kIdAsText,
  kIdConfigFH,
  kIdCopies,
  kIdPrint,
  kIdSave,
  kIdCancel,
  kIdMailPrev,
  kIdMailNext,
  kIdLayoutFrame,
  // the print area's navigation bar
  kIdFirstPage = 200,
  kIdPrevPage,
  kIdNextPage,
  kIdLastPage,
  kIdZoom,
  // the zoom menu
  kIdZoomPage = 300,
  kIdZoomWidth,
  kIdZoomTwo,
  kIdZoomThumb,
};
// frmFHConfig
enum HeadlineDialogControl { kIdHeadStandard = 400, kIdHeadFree, kIdHeadText, kIdFootStandard, kIdFootFree, kIdFootText };

}  // namespace ql::print
