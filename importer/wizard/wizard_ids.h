#pragma once
// Control ids of the import wizard, for tests that drive it through its controls.
namespace ql::importer::wizard {

inline constexpr int kBack = 201;       // "< &Zurück"
inline constexpr int kNext = 202;       // "&Weiter >", on "QuilloFolder" "&Fertig stellen"
inline constexpr int kCancel = 2;       // "Abbrechen" (IDCANCEL)
inline constexpr int kHelp = 204;       // "&Hilfe"
inline constexpr int kRestart = 205;    // "&Neu beginnen"
inline constexpr int kQuit = 206;       // "Be&enden"
inline constexpr int kMailerList = 210;
inline constexpr int kProfileList = 211;
inline constexpr int kServerList = 212;
inline constexpr int kIdentityList = 213;
inline constexpr int kSourceTree = 214;
inline constexpr int kSourcePath = 215;
inline constexpr int kManualMailbox = 216;  // "Postfach manuell aussuchen"
inline constexpr int kMboxFile = 217;
inline constexpr int kMboxBrowse = 218;
inline constexpr int kFiles = 219;
inline constexpr int kFilesBrowse = 220;
inline constexpr int kReceived = 221;
inline constexpr int kSent = 222;
inline constexpr int kClientTree = 223;
inline constexpr int kNewFolder = 224;
inline constexpr int kMailerName = 225;
inline constexpr int kStatus = 226;
inline constexpr int kProgress = 227;
inline constexpr int kHeading = 228;
inline constexpr int kFolderDir = 229;  // the folder directory of the Netscape, Mozilla, Eudora or Pegasus tree
inline constexpr int kAccountList = 230;   // the Opera accounts
inline constexpr int kEudoraFolder = 231;  // "Eudora-Ordner manuell aussuchen"
inline constexpr int kOutlookTree = 250;   // Outlook's folders; image 5 marks mail folders
inline constexpr int kOutlookPath = 251;   // the chosen Outlook folder

inline constexpr const char* kCaption = "Assistent für den Mail-Import";

}  // namespace ql::importer::wizard
