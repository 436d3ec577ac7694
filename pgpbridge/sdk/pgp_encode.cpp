#include "pgpbridge/sdk/pgp_encode.h"

#include <cstring>

#include "pgpbridge/sdk/rnp_support.h"

namespace pgpsdk {

namespace {

// The secret key or subkey that makes signatures for a primary key.
rnp::Key signingKey(const KeyDB& db, const KeyInfo& key) {
  rnp::Key primary;
  if (rnp_locate_key(db.engine(), "keyid", key.keyId.c_str(), &primary.h) != RNP_SUCCESS || !primary.h) return {};
  auto fits = [](rnp_key_handle_t h) {
    rnp::Text type;
    bool stub = rnp_key_get_protection_type(h, &type.p) == RNP_SUCCESS && type.str() == "GPG-None";
    return rnp::flag(rnp_key_have_secret, h) && !stub && rnp::allows(h, "sign") &&
           !rnp::flag(rnp_key_is_revoked, h) && !rnp::flag(rnp_key_is_expired, h);
  };
  if (fits(primary.h)) return primary;
  size_t subs = 0;
  rnp_key_get_subkey_count(primary.h, &subs);
  for (size_t i = 0; i < subs; ++i) {
    rnp::Key sub;
    if (rnp_key_get_subkey_at(primary.h, i, &sub.h) == RNP_SUCCESS && fits(sub.h)) return sub;
  }
  return {};
}

struct PassContext {
  const char* passphrase;
};

bool providePassphrase(rnp_ffi_t, void* ctx, rnp_key_handle_t, const char*, char buf[], size_t len) {
  const char* p = static_cast<PassContext*>(ctx)->passphrase;
  if (!p) return false;
  size_t n = std::strlen(p);
  if (n + 1 > len) return false;
  std::memcpy(buf, p, n + 1);
  return true;
}

const char* cipherName(int sdkCipher) {
  switch (sdkCipher) {
    case 1: return "IDEA";
    case 2: return "TRIPLEDES";
    case 3: return "CAST5";
    case 7: return "AES128";
    case 8: return "AES192";
    case 9: return "AES256";
    case 10: return "TWOFISH";
    default: return nullptr;
  }
}

std::string toCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 40);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// Puts "Version:" and "Comment:" armour headers below each armour line that begins a message
// or a signature, as PGP writes them.
std::string withArmorHeaders(std::string_view armored, const std::string& version, const std::string& comment) {
  if (version.empty() && comment.empty()) return std::string(armored);
  std::string headers;
  if (!version.empty()) headers += "Version: " + version + "\r\n";
  if (!comment.empty()) headers += "Comment: " + comment + "\r\n";
  std::string out;
  size_t pos = 0;
  while (pos < armored.size()) {
    size_t eol = armored.find('\n', pos);
    size_t end = eol == std::string_view::npos ? armored.size() : eol + 1;
    std::string_view line = armored.substr(pos, end - pos);
    out.append(line);
    if (line.starts_with("-----BEGIN PGP MESSAGE-----") || line.starts_with("-----BEGIN PGP SIGNATURE-----"))
      out += headers;
    pos = end;
  }
  return out;
}

std::string mimeBoundary(std::string_view body) {
  // long enough never to stand in armoured text; unique against the body by construction
  std::string b = "=-PGP-MIME-boundary-";
  while (body.find(b) != std::string_view::npos) b += 'x';
  return b;
}

}  // namespace

int secureHash(int asked) {
  switch (asked) {
    case kHashSHA256:
    case kHashSHA384:
    case kHashSHA512:
    case kHashSHA224: return asked;
    default: return kHashSHA256;  // MD5, SHA-1 and RIPEMD-160 are not made any more
  }
}

const char* hashName(int hash) {
  switch (hash) {
    case kHashMD5: return "MD5";
    case kHashSHA1: return "SHA1";
    case kHashRIPEMD160: return "RIPEMD160";
    case kHashSHA384: return "SHA384";
    case kHashSHA512: return "SHA512";
    case kHashSHA224: return "SHA224";
    default: return "SHA256";
  }
}

bool passphraseIsValid(const KeyDB& db, const KeyInfo& key, const char* passphrase, bool keepUnlocked) {
  rnp::Key k = signingKey(db, key);
  if (!k.h) return false;
  if (!rnp::flag(rnp_key_is_protected, k.h)) return true;
  if (rnp_key_unlock(k.h, passphrase ? passphrase : "") != RNP_SUCCESS) return false;
  if (!keepUnlocked) rnp_key_lock(k.h);
  return true;
}

void lockSigningKey(const KeyDB& db, const KeyInfo& key) {
  rnp::Key k = signingKey(db, key);
  if (k.h && rnp::flag(rnp_key_is_protected, k.h)) rnp_key_lock(k.h);
}

PGPError encode(const KeyDB& db, const EncodeJob& job, std::string& out) {
  out.clear();
  if (!job.encrypt && !job.sign) return kPGPError_NothingToDo;
  rnp_ffi_t ffi = db.engine();
  PassContext pass{job.passphrase};
  rnp_ffi_set_pass_provider(ffi, providePassphrase, &pass);
  struct ResetProvider {
    rnp_ffi_t f;
    ~ResetProvider() { rnp_ffi_set_pass_provider(f, nullptr, nullptr); }
  } reset{ffi};

  bool mimeSigned = job.mime && !job.encrypt;
  std::string text = job.textMode || job.clearSign || job.mime ? toCrLf(job.input) : std::string(job.input);
  rnp::Input in;
  if (rnp::memoryInput(in, text) != RNP_SUCCESS) return kPGPError_OutOfMemory;
  rnp::Output o;
  if (rnp_output_to_memory(&o.h, 0) != RNP_SUCCESS) return kPGPError_OutOfMemory;

  rnp::Key signer;
  if (job.sign) {
    if (!job.signer) return kPGPError_SecretKeyNotFound;
    signer = signingKey(db, *job.signer);
    if (!signer.h) return kPGPError_KeyUnusableForSignature;
  }
  const char* hash = hashName(secureHash(job.hash));
  rnp_result_t r = RNP_SUCCESS;
  if (job.encrypt) {
    rnp_op_encrypt_t op = nullptr;
    if (rnp_op_encrypt_create(&op, ffi, in.h, o.h) != RNP_SUCCESS) return kPGPError_OutOfMemory;
    for (const KeyInfo* k : job.recipients) {
      rnp::Key kh;
      if (!k || !k->canEncrypt || rnp_locate_key(ffi, "keyid", k->keyId.c_str(), &kh.h) != RNP_SUCCESS || !kh.h ||
          rnp_op_encrypt_add_recipient(op, kh.h) != RNP_SUCCESS) {
        rnp_op_encrypt_destroy(op);
        return kPGPError_NoUsableKey;
      }
    }
    if (job.sign) {
      rnp_op_sign_signature_t sig = nullptr;
      r = rnp_op_encrypt_add_signature(op, signer.h, &sig);
      if (r == RNP_SUCCESS) r = rnp_op_encrypt_set_hash(op, hash);
    }
    for (int c : job.preferredCiphers) {
      const char* name = cipherName(c);
      if (name && rnp_op_encrypt_set_cipher(op, name) == RNP_SUCCESS) break;
    }
    rnp_op_encrypt_set_armor(op, job.armor || job.mime);
    if (job.compress) rnp_op_encrypt_set_compression(op, "ZIP", 6);
    if (job.eyesOnly) rnp_op_encrypt_set_file_name(op, "_CONSOLE");
    if (r == RNP_SUCCESS) r = rnp_op_encrypt_execute(op);
    rnp_op_encrypt_destroy(op);
  } else {
    rnp_op_sign_t op = nullptr;
    if (mimeSigned) r = rnp_op_sign_detached_create(&op, ffi, in.h, o.h);
    else if (job.clearSign) r = rnp_op_sign_cleartext_create(&op, ffi, in.h, o.h);
    else r = rnp_op_sign_create(&op, ffi, in.h, o.h);
    if (r != RNP_SUCCESS) return kPGPError_OutOfMemory;
    r = rnp_op_sign_add_signature(op, signer.h, nullptr);
    if (r == RNP_SUCCESS) r = rnp_op_sign_set_hash(op, hash);
    if (!job.clearSign || mimeSigned) rnp_op_sign_set_armor(op, job.armor || job.mime);
    if (!job.clearSign && !mimeSigned && job.compress) rnp_op_sign_set_compression(op, "ZIP", 6);
    if (r == RNP_SUCCESS) r = rnp_op_sign_execute(op);
    rnp_op_sign_destroy(op);
  }
  if (r == RNP_ERROR_BAD_PASSWORD) return kPGPError_SecretKeyNotFound;
  if (r != RNP_SUCCESS) return kPGPError_EngineFailure;

  std::string body = job.armor || job.clearSign || job.mime ? withArmorHeaders(o.bytes(), job.version, job.comment)
                                                             : std::string(o.bytes());
  if (!job.mime) {
    out = std::move(body);
    return kPGPError_NoErr;
  }
  std::string boundary = mimeBoundary(text + body);
  std::string mimeVersion = job.omitMimeVersion ? "" : "MIME-Version: 1.0\r\n";
  if (job.encrypt) {
    out = "Content-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"; boundary=\"" + boundary +
          "\"\r\n" + mimeVersion + "\r\n--" + boundary +
          "\r\nContent-Type: application/pgp-encrypted\r\n\r\nVersion: 1\r\n\r\n--" + boundary +
          "\r\nContent-Type: application/octet-stream\r\n\r\n" + body + "\r\n--" + boundary + "--\r\n";
  } else {
    std::string micalg = "pgp-" + std::string(hash);
    for (char& c : micalg) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out = "Content-Type: multipart/signed; micalg=" + micalg +
          "; protocol=\"application/pgp-signature\"; boundary=\"" + boundary + "\"\r\n" + mimeVersion + "\r\n--" +
          boundary + "\r\n" + text + "\r\n--" + boundary +
          "\r\nContent-Type: application/pgp-signature\r\n\r\n" + body + "\r\n--" + boundary + "--\r\n";
  }
  return kPGPError_NoErr;
}

}  // namespace pgpsdk
