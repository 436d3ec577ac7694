#pragma once
// The GnuPG automation server's class, its event interface and the dispatch members the plug-in
// calls by name. Shared by the server (qlpgp/cryptserve) and its client in the plug-in.
#include <windows.h>

namespace ql::cryptserve {

inline constexpr const wchar_t* kProgId = L"cryptserve.GnuPG";
inline constexpr const char* kServerDll = "cryptserve.dll";

// {20131810-5978-4558-B542-767C361B1557}
inline constexpr CLSID kClsidGnuPG = {0x20131810, 0x5978, 0x4558, {0xb5, 0x42, 0x76, 0x7c, 0x36, 0x1b, 0x15, 0x57}};
// The source (event) dispinterface: {020FBDB6-096E-43F0-864D-503C4E3ED6ED}
inline constexpr IID kDiidGnuPGEvents = {0x020fbdb6, 0x096e, 0x43f0, {0x86, 0x4d, 0x50, 0x3c, 0x4e, 0x3e, 0xd6, 0xed}};
// GetPassphrase(BSTR* passphrase, VARIANT_BOOL wrongPassphrase, VARIANT_BOOL* cancel)
inline constexpr DISPID kDispidGetPassphrase = 1;

// Dispatch member names, looked up with GetIDsOfNames by the client.
// Properties (put): ProgramPath, PublicKeyRing, SecretKeyRing, Pgp2Mode (bool), Charset,
//   ArmorOutput (bool), TextMode (bool)   -- the last two are the plug-in's "two option flags"
// Properties (put and get): PlainText, CipherText; (get) ResultText
// Methods:
//   SetSigningKey(BSTR key, long flag)
//   KeyCheck(BSTR key, long flag, [out] long* code)
//   AddRecipient(BSTR key, [out] long* code)
//   Encrypt() -> long, EncryptAndSign() -> long, Sign() -> long     (status codes)
//   Decrypt([out] long* signatureStatus, [out] BSTR* signatureInfo, long reserved,
//           [out] long* messageKind, [out] long* code)
//   SignatureDate([out] BSTR* date, [out] long* code)
// [out] arguments are passed as VT_BYREF|VT_I4 / VT_BYREF|VT_BSTR variants.

}  // namespace ql::cryptserve
