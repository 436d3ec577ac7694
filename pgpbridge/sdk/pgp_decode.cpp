#include "pgpbridge/sdk/pgp_decode.h"

#include <algorithm>
#include <cstring>

#include "pgpbridge/sdk/rnp_support.h"

namespace pgpsdk {

namespace {

// What one section may decode to: compressed data can grow without bound, a mail cannot.
constexpr size_t kMaxDecodedSize = size_t{256} << 20;

enum class SectionKind { Text, Message, ClearSigned, Key, Signature };

struct Section {
  SectionKind kind;
  std::string_view data;
};

std::string_view lineAt(std::string_view text, size_t pos, size_t& next) {
  size_t eol = text.find('\n', pos);
  next = eol == std::string_view::npos ? text.size() : eol + 1;
  std::string_view line = text.substr(pos, next - pos);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  return line;
}

// Splits a text into its armoured sections and the plain text between them, in one pass.
std::vector<Section> splitSections(std::string_view text) {
  std::vector<Section> out;
  size_t textStart = 0, pos = 0;
  while (pos < text.size()) {
    size_t next;
    std::string_view line = lineAt(text, pos, next);
    SectionKind kind = SectionKind::Text;
    std::string endLine;
    if (line.starts_with("-----BEGIN PGP ") && line.ends_with("-----")) {
      std::string_view what = line.substr(15, line.size() - 20);
      if (what == "MESSAGE" || what.starts_with("MESSAGE, PART")) kind = SectionKind::Message;
      else if (what == "SIGNED MESSAGE") kind = SectionKind::ClearSigned, endLine = "-----END PGP SIGNATURE-----";
      else if (what == "PUBLIC KEY BLOCK" || what == "PRIVATE KEY BLOCK") kind = SectionKind::Key;
      else if (what == "SIGNATURE") kind = SectionKind::Signature;
      if (kind != SectionKind::Text && endLine.empty()) endLine = "-----END PGP " + std::string(what) + "-----";
    }
    if (kind == SectionKind::Text) {
      pos = next;
      continue;
    }
    size_t end = next;
    bool closed = false;
    while (end < text.size()) {
      size_t n;
      std::string_view l = lineAt(text, end, n);
      end = n;
      if (l == endLine) {
        closed = true;
        break;
      }
    }
    if (!closed) {  // an unfinished block is text
      pos = next;
      continue;
    }
    if (pos > textStart) out.push_back({SectionKind::Text, text.substr(textStart, pos - textStart)});
    out.push_back({kind, text.substr(pos, end - pos)});
    pos = textStart = end;
  }
  if (textStart < text.size()) out.push_back({SectionKind::Text, text.substr(textStart)});
  return out;
}

bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// Whether a message begins with an encrypted session key, read from its first packet header.
bool startsEncrypted(std::string_view data, bool binary) {
  unsigned char c = 0;
  if (binary) {
    c = static_cast<unsigned char>(data[0]);
  } else {
    rnp::Input in;
    rnp::Output raw;
    if (rnp::memoryInput(in, data) != RNP_SUCCESS || rnp_output_to_memory(&raw.h, 0) != RNP_SUCCESS) return true;
    rnp_dearmor(in.h, raw.h);
    std::string_view b = raw.bytes();
    if (b.empty()) return true;
    c = static_cast<unsigned char>(b[0]);
  }
  int tag = (c & 0x40) ? (c & 0x3f) : ((c >> 2) & 0x0f);
  return tag == 1 || tag == 3 || tag == 18 || tag == 9;
}

struct PassState {
  const KeyDB* db;
  DecodeHandler* handler;
  bool asked = false;
  bool bad = false;
  bool cancelled = false;
};

bool askPassphrase(rnp_ffi_t, void* ctx, rnp_key_handle_t key, const char* context, char buf[], size_t len) {
  auto* s = static_cast<PassState*>(ctx);
  if (std::strcmp(context, "decrypt (symmetric)") != 0 && std::strcmp(context, "decrypt") != 0) return false;
  if (s->cancelled) return false;
  std::vector<const KeyInfo*> keys;
  if (key) {
    rnp::Text id;
    if (rnp_key_get_keyid(key, &id.p) == RNP_SUCCESS)
      if (const KeyInfo* k = s->db->findById(id.str())) keys.push_back(k);
  }
  SecureBuffer b;
  bool go = s->handler->passphrase(keys, s->bad, b);
  s->asked = true;
  if (!go) {
    s->cancelled = true;
    return false;
  }
  std::string_view p = b.text();
  if (p.size() + 1 > len) return false;
  std::memcpy(buf, p.data(), p.size());
  buf[p.size()] = '\0';
  return true;
}

// Runs the engine over one message; repeats after a wrong passphrase until the handler cancels.
PGPError decodeMessage(const KeyDB& db, std::string_view data, DecodeHandler& handler, std::string& out,
                       std::vector<SignatureCheck>& sigs, bool& encrypted) {
  rnp_ffi_t ffi = db.engine();
  PassState state{&db, &handler};
  rnp_ffi_set_pass_provider(ffi, askPassphrase, &state);
  struct ResetProvider {
    rnp_ffi_t f;
    ~ResetProvider() { rnp_ffi_set_pass_provider(f, nullptr, nullptr); }
  } reset{ffi};
  for (;;) {
    rnp::Input in;
    rnp::Output o;
    if (rnp::memoryInput(in, data) != RNP_SUCCESS || rnp_output_to_memory(&o.h, kMaxDecodedSize) != RNP_SUCCESS)
      return kPGPError_OutOfMemory;
    rnp_op_verify_t op = nullptr;
    if (rnp_op_verify_create(&op, ffi, in.h, o.h) != RNP_SUCCESS) return kPGPError_OutOfMemory;
    rnp_op_verify_set_flags(op, RNP_VERIFY_IGNORE_SIGS_ON_DECRYPT);
    state.asked = false;
    rnp_result_t r = rnp_op_verify_execute(op);
    size_t recipients = 0, symenc = 0, sigCount = 0;
    rnp_op_verify_get_recipient_count(op, &recipients);
    rnp_op_verify_get_symenc_count(op, &symenc);
    rnp_op_verify_get_signature_count(op, &sigCount);
    encrypted = recipients + symenc > 0;
    bool sigFailure = r == RNP_ERROR_SIGNATURE_INVALID || r == RNP_ERROR_KEY_NOT_FOUND ||
                      r == RNP_ERROR_SIGNATURE_EXPIRED || r == RNP_ERROR_SIGNATURE_UNKNOWN;
    if (r == RNP_SUCCESS || (sigFailure && sigCount > 0)) {
      for (size_t i = 0; i < sigCount; ++i) {
        rnp_op_verify_signature_t s = nullptr;
        if (rnp_op_verify_get_signature_at(op, i, &s) != RNP_SUCCESS) continue;
        SignatureCheck c;
        rnp_result_t st = rnp_op_verify_signature_get_status(s);
        c.verified = st == RNP_SUCCESS || st == RNP_ERROR_SIGNATURE_EXPIRED;
        rnp_op_verify_signature_get_times(s, &c.created, nullptr);
        rnp::Text hash;
        if (rnp_op_verify_signature_get_hash(s, &hash.p) == RNP_SUCCESS) c.hash = hash.str();
        rnp_signature_handle_t sh = nullptr;
        if (rnp_op_verify_signature_get_handle(s, &sh) == RNP_SUCCESS) {
          rnp::Text id;
          if (rnp_signature_get_keyid(sh, &id.p) == RNP_SUCCESS) c.keyId = id.str();
          rnp_signature_handle_destroy(sh);
        }
        c.key = db.findById(c.keyId);
        sigs.push_back(std::move(c));
      }
      out.assign(o.bytes());
      rnp_op_verify_destroy(op);
      return kPGPError_NoErr;
    }
    rnp_op_verify_destroy(op);
    if (state.cancelled) return kPGPError_UserAbort;
    if (encrypted && !state.asked) {
      // no key of ours was among the recipients, or no password was ever wanted
      return recipients > 0 && symenc == 0 ? kPGPError_SecretKeyNotFound : kPGPError_DecryptionFailed;
    }
    if (encrypted && (r == RNP_ERROR_DECRYPT_FAILED || r == RNP_ERROR_BAD_PASSWORD || r == RNP_ERROR_NO_SUITABLE_KEY)) {
      state.bad = true;
      continue;
    }
    return r == RNP_ERROR_BAD_FORMAT || r == RNP_ERROR_READ || r == RNP_ERROR_NOT_ENOUGH_DATA ? kPGPError_CorruptData
                                                                                                : kPGPError_EngineFailure;
  }
}

}  // namespace

PGPError decode(const KeyDB& db, std::string_view input, const DecodeOptions& options, DecodeHandler& handler) {
  std::vector<Section> sections;
  bool binary = !input.empty() && (static_cast<unsigned char>(input[0]) & 0x80) != 0;
  if (binary) sections.push_back({SectionKind::Message, input});
  else sections = splitSections(input);
  bool recognised = std::any_of(sections.begin(), sections.end(), [](const Section& s) { return s.kind != SectionKind::Text; });
  if (!recognised && !options.passThroughUnrecognised) return kPGPError_NoRecognisedData;

  int index = 0;
  for (const Section& s : sections) {
    if (s.kind == SectionKind::Text) {
      if (options.passThroughUnrecognised && !blank(s.data)) handler.output(s.data);
      continue;
    }
    Analysis type = s.kind == SectionKind::Key         ? Analysis::Key
                    : s.kind == SectionKind::Signature ? Analysis::DetachedSignature
                    : s.kind == SectionKind::ClearSigned ? Analysis::Signed
                                                         : Analysis::Encrypted;
    if (s.kind == SectionKind::Message && !startsEncrypted(s.data, binary)) type = Analysis::Signed;
    if (handler.analysis(index++, type)) continue;
    switch (s.kind) {
      case SectionKind::Key:
        if (options.passThroughKeys) handler.output(s.data);
        break;
      case SectionKind::Signature:
        break;  // a detached signature without its data: nothing to check against
      case SectionKind::ClearSigned:
      case SectionKind::Message: {
        std::string out;
        std::vector<SignatureCheck> sigs;
        bool encrypted = false;
        PGPError e = decodeMessage(db, s.data, handler, out, sigs, encrypted);
        if (e) return e;
        for (const SignatureCheck& c : sigs) handler.signature(c);
        if (s.kind == SectionKind::ClearSigned && options.passThroughClearSigned) handler.output(s.data);
        else handler.output(out);
        break;
      }
      case SectionKind::Text: break;
    }
  }
  return kPGPError_NoErr;
}

}  // namespace pgpsdk
