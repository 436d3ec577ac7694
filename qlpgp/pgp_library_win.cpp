/*
 * Loads the bridge DLL on the first call to loaded(), turns the load outcome into an error text
 * and binds five exports. That first outcome is cached and returned by every later call, and
 * unload() frees the module.
 */
#include "qlpgp/pgp_library_win.h"

#include "qlpgp/plugin_texts.h"

namespace ql::qlpgp {

namespace {

template <class Fn>
bool bind(HMODULE module, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return fn != nullptr;
}

}  // namespace

bool PgpLibraryDll::loaded(std::string& errorText) {
  if (!attempted_) {
    attempted_ = true;
    // Cleared so that the code read back after loading comes from this load alone.
    SetLastError(0);
    module_ = LoadLibraryA("pgpbridge.dll");
    // the library leaves the outcome of loading the PGP SDK in the thread's last error
    const long outcome = static_cast<long>(static_cast<std::int32_t>(GetLastError()));
    error_ = libraryLoadError(module_ != nullptr, outcome);
    // Binding stops at the first missing export, and the error becomes text 36 followed by text
    // 44.
    if (error_.empty() && !(bind(module_, "PGPEncodeBuffer", encode_) && bind(module_, "PGPDecodeBuffer", decode_) &&
                            bind(module_, "GetPGPPreferences", prefs_) && bind(module_, "SetKeyFilePaths", setPaths_) &&
                            bind(module_, "GetPGPErrorStr", errorText_)))
      error_ = pluginText(36) + pluginText(44);
  }
  errorText = error_;
  return error_.empty();
}

void PgpLibraryDll::unload() {
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
}

}  // namespace ql::qlpgp
