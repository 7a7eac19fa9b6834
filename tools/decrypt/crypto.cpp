/*
 * Wraps OpenSSL's EVP calls. Pbkdf2 and UnwrapKey are one-shot calls that check argument ranges
 * before passing them to OpenSSL's int parameters. Pkcs7PaddingLength inspects a plaintext tail.
 * CbcDecryptor keeps one cipher context across Update calls, so a file can be decrypted in pieces
 * after a single Start.
 */
#include "tools/decrypt/crypto.h"

#include <algorithm>
#include <climits>

namespace vesmar::decrypt {

bool Pbkdf2(std::string_view password, std::string_view salt, std::uint32_t iterations, Digest digest, Key256& out) {
  // OpenSSL takes int lengths, so anything above INT_MAX is refused instead of wrapping negative
  // when cast. Zero iterations are refused too.
  if (iterations == 0 || iterations > INT_MAX || password.size() > INT_MAX || salt.size() > INT_MAX) return false;
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                           reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                           static_cast<int>(iterations), digest == Digest::Sha256 ? EVP_sha256() : EVP_sha1(),
                           static_cast<int>(out.size()), out.data()) == 1;
}

std::optional<Key256> UnwrapKey(const Key256& kek, std::string_view wrapped) {
  // A wrapped 256-bit key is the 32-byte key plus an 8-byte integrity block, so only 40 bytes are
  // accepted.
  if (wrapped.size() != 40) return std::nullopt;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return std::nullopt;
  // OpenSSL refuses wrap ciphers through EVP unless this flag is set.
  EVP_CIPHER_CTX_set_flags(ctx, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
  // Room for the unwrapped key plus one block, as OpenSSL may write that much.
  std::array<unsigned char, 48> plain{};
  int length = 0, finalLength = 0;
  // Success also needs exactly 32 bytes out. The context is freed on every path after it was
  // created.
  const bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_wrap(), nullptr, kek.data(), nullptr) == 1 &&
                  EVP_DecryptUpdate(ctx, plain.data(), &length, reinterpret_cast<const unsigned char*>(wrapped.data()),
                                    static_cast<int>(wrapped.size())) == 1 &&
                  EVP_DecryptFinal_ex(ctx, plain.data() + length, &finalLength) == 1 && length + finalLength == 32;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  Key256 key;
  std::copy(plain.begin(), plain.begin() + 32, key.begin());
  return key;
}

std::size_t Pkcs7PaddingLength(std::string_view plain) {
  // The last byte n must be from 1 to 16, must not exceed the length, and all of the last n bytes
  // must equal n. A tail of 03 03 03 gives 3, while 02 03 gives 0.
  if (plain.empty()) return 0;
  const auto n = static_cast<unsigned char>(plain.back());
  if (n < 1 || n > 16 || n > plain.size()) return 0;
  for (std::size_t i = plain.size() - n; i < plain.size(); ++i)
    if (static_cast<unsigned char>(plain[i]) != n) return 0;
  return n;
}

CbcDecryptor::CbcDecryptor() : ctx_(EVP_CIPHER_CTX_new()) {}
CbcDecryptor::~CbcDecryptor() { EVP_CIPHER_CTX_free(ctx_); }

bool CbcDecryptor::Start(const Key256& key) {
  static const unsigned char kZeroIv[16] = {};
  // Each Start re-initialises the context with the new key and the fixed IV, so chaining never
  // carries over from one file to the next.
  if (!ctx_ || EVP_DecryptInit_ex(ctx_, EVP_aes_256_cbc(), nullptr, key.data(), kZeroIv) != 1) return false;
  // Padding is checked by the caller: a bad pad must not throw the plaintext away.
  EVP_CIPHER_CTX_set_padding(ctx_, 0);
  return true;
}

bool CbcDecryptor::Update(const unsigned char* in, std::size_t length, unsigned char* out) {
  // Only whole blocks are accepted. With padding off, every Update writes exactly as many bytes as
  // it reads.
  if (length % 16 != 0) return false;
  while (length > 0) {
    // Pieces of at most 1 << 30 bytes keep the int length in range, so a 3 GiB buffer goes in
    // three pieces.
    const int piece = static_cast<int>(std::min<std::size_t>(length, 1u << 30));
    int written = 0;
    if (EVP_DecryptUpdate(ctx_, out, &written, in, piece) != 1 || written != piece) return false;
    in += piece;
    out += piece;
    length -= static_cast<std::size_t>(piece);
  }
  return true;
}

}  // namespace vesmar::decrypt
