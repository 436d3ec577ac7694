/*
 * PgpLibraryDll implements PgpLibrary by forwarding each call unchanged to a function pointer that
 * loaded() binds from the DLL, and the WINAPI pointer types spell out the exported signatures. The
 * destructor unloads the module, so the object holds it for its whole lifetime.
 */
#pragma once
// The PGP library "pgpbridge.dll", loaded the first time it is needed and kept until the end.
#include <windows.h>

#include <string>

#include "qlpgp/pgp_action.h"

namespace ql::qlpgp {

class PgpLibraryDll : public PgpLibrary {
 public:
  ~PgpLibraryDll() override { unload(); }
  bool loaded(std::string& errorText) override;
  void unload();

  // The forwarders call the bound pointers without a check, so they may run only after loaded()
  // has returned true; before that the pointers are null.
  std::int32_t encodeBuffer(const char* data, std::int32_t length, std::uint8_t options, const char* signKey,
                            char* recipients, QlpgpPassphraseCallback passphrase, QlpgpEncodeOutput output) override {
    return encode_(data, length, options, signKey, recipients, passphrase, output);
  }
  std::int32_t decodeBuffer(const char* data, std::int32_t length, std::uint8_t options,
                            QlpgpPassphraseCallback passphrase, QlpgpDecodeOutput output) override {
    return decode_(data, length, options, passphrase, output);
  }
  std::int32_t getPreferences(char* k, char* p, char* s) override { return prefs_(k, p, s); }
  std::int32_t setKeyFilePaths(const char* p, const char* s) override { return setPaths_(p, s); }
  std::int32_t errorString(std::int32_t code, char* buffer) override { return errorText_(code, buffer); }

 private:
  using EncodeFn = std::int32_t(WINAPI*)(const char*, std::int32_t, std::uint8_t, const char*, char*,
                                          QlpgpPassphraseCallback, QlpgpEncodeOutput);
  using DecodeFn = std::int32_t(WINAPI*)(const char*, std::int32_t, std::uint8_t, QlpgpPassphraseCallback,
                                          QlpgpDecodeOutput);
  using PrefsFn = std::int32_t(WINAPI*)(char*, char*, char*);
  using PathsFn = std::int32_t(WINAPI*)(const char*, const char*);
  using ErrorFn = std::int32_t(WINAPI*)(std::int32_t, char*);

  // Once set, loaded() never tries again, even after unload().
  bool attempted_ = false;
  std::string error_;  // the outcome of the first attempt
  // Null when loading failed or after unload().
  HMODULE module_ = nullptr;
  EncodeFn encode_ = nullptr;
  DecodeFn decode_ = nullptr;
  PrefsFn prefs_ = nullptr;
  PathsFn setPaths_ = nullptr;
  ErrorFn errorText_ = nullptr;
};

}  // namespace ql::qlpgp
