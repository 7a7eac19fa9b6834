// Key derivation, key unwrap, padding and the keybag, against published vectors and real keybags.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "recovery/manifest_plist.h"
#include "tests/decrypt/support.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"
#include "tools/decrypt/crypto.h"
#include "tools/decrypt/keybag.h"

namespace vesmar {
namespace {

using namespace decrypt;
using namespace testing_support;
namespace fs = std::filesystem;

// Renders every byte of the key as hex so derived keys compare as text with the published vectors'
// hex strings.
std::string HexOf(const Key256& key) { return Hex(key.data(), key.size()); }

// The key is value-initialized first, so any bytes past those the hex supplies stay zero; each
// caller here passes exactly 64 hex characters.
Key256 KeyFromHex(const std::string& hex) {
  Key256 key{};
  const std::string bytes = Unhex(hex);
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

// SHA-1 vectors publish 20-byte keys while Pbkdf2 always fills 32 bytes; PBKDF2 computes its
// output blocks independently, so the first 20 bytes of the longer result must equal the published
// key.
TEST(Pbkdf2Test, StandardVectors) {
  struct Case {
    const char *password, *salt;
    std::uint32_t iterations;
    Digest digest;
    const char* prefix;  // the published output (a 32-byte result begins with it)
  } cases[] = {
      // RFC 6070
      {"password", "salt", 1, Digest::Sha1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 4096, Digest::Sha1, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      // RFC 7914, section 11
      {"passwd", "salt", 1, Digest::Sha256, "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5"},
  };
  for (const auto& c : cases) {
    Key256 out;
    ASSERT_TRUE(Pbkdf2(c.password, c.salt, c.iterations, c.digest, out)) << c.password;
    // The hex is cut to the prefix length: 40 characters for the SHA-1 cases, and all 64 for the
    // SHA-256 case, so that one checks the whole key.
    EXPECT_EQ(HexOf(out).substr(0, std::string(c.prefix).size()), c.prefix) << c.iterations;
  }
  Key256 out;
  // A round count of zero must be refused instead of yielding a key.
  EXPECT_FALSE(Pbkdf2("x", "salt", 0, Digest::Sha1, out));
}

TEST(KeyUnwrapTest, Rfc3394VectorAndTamperedInput) {
  // RFC 3394, 4.6: 256 bits of key data wrapped with a 256-bit KEK.
  const Key256 kek = KeyFromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  // 40 bytes: the 32 bytes of key data plus the 8-byte integrity block that RFC 3394 unwrapping
  // checks.
  const std::string wrapped = Unhex("28c9f404c4b810f4cbccb35cfb87f8263f5786e2d80ed326cbc7f0e71a99f43bfb988b9b7a02dd21");
  const auto key = UnwrapKey(kek, wrapped);
  ASSERT_TRUE(key);
  EXPECT_EQ(HexOf(*key), "00112233445566778899aabbccddeeff000102030405060708090a0b0c0d0e0f");

  std::string tampered = wrapped;
  // Flipping one bit inside the wrapped key data must make the integrity check fail, not return
  // altered key bytes.
  tampered[20] ^= 1;
  EXPECT_FALSE(UnwrapKey(kek, tampered));
  Key256 otherKek = kek;
  // A one-bit change to the KEK must also fail the integrity check.
  otherKek[0] ^= 1;
  EXPECT_FALSE(UnwrapKey(otherKek, wrapped));
  // 32 bytes is too short to hold 32 bytes of key plus the integrity block, so the unwrap is
  // refused.
  EXPECT_FALSE(UnwrapKey(kek, wrapped.substr(0, 32)));
}

// Pkcs7PaddingLength returns the padding count, or 0 when the tail is not valid PKCS#7. For
// example, "abc" followed by thirteen 0x0d bytes ends in 13 and has 13 matching bytes, giving 13.
// "\x02\x03\x03" ends in 3, but the third byte from the end is 2, giving 0.
TEST(PaddingTest, OnlyWellFormedPkcs7Counts) {
  struct Case {
    std::string tail;
    std::size_t pad;
  } cases[] = {
      {std::string(16, '\x10'), 16},  // a zero-length file: one whole padding block
      {"abc" + std::string(13, '\x0d'), 13},
      {std::string(15, 'x') + "\x01", 1},
      {std::string(15, 'x') + "\x11", 0},  // above 16
      {std::string(15, 'x') + std::string(1, '\0'), 0},
      {std::string(13, 'x') + "\x02\x03\x03", 0},  // pad bytes disagree
      {"\x05\x05", 0},                             // longer than the data
      {"", 0},
  };
  // The tails hold unprintable bytes, so a failure prints them as hex.
  for (const auto& c : cases)
    EXPECT_EQ(Pkcs7PaddingLength(c.tail), c.pad)
        << Hex(reinterpret_cast<const unsigned char*>(c.tail.data()), c.tail.size());
}

TEST(KeybagTest, DamagedKeybagsAreRejected) {
  // Each field is a 4-byte tag, a 4-byte big-endian length and the value; a 20-byte value gets the
  // length bytes 00 00 00 14.
  auto tlv = [](const std::string& tag, const std::string& value) {
    const auto n = static_cast<std::uint32_t>(value.size());
    return tag + std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + value;
  };
  const std::string be10000("\x00\x00\x27\x10", 4);
  // The smallest header the parser accepts here: version 3, a UUID, a 20-byte salt and 10000
  // rounds.
  const std::string header = tlv("VERS", std::string("\0\0\0\3", 4)) + tlv("UUID", std::string(16, 'u')) +
                             tlv("SALT", std::string(20, 's')) + tlv("ITER", be10000);
  // One class entry: UUID, protection class 1, WRAP 2 and a 40-byte wrapped key, the size an RFC
  // 3394 wrap of a 32-byte key has.
  const std::string goodClass = tlv("UUID", std::string(16, 'c')) + tlv("CLAS", std::string("\0\0\0\1", 4)) +
                                tlv("WRAP", std::string("\0\0\0\2", 4)) + tlv("WPKY", std::string(40, 'k'));
  ASSERT_TRUE(ParseKeybag(header + goodClass));
  // The parsed class keeps the CLAS value as its protection class.
  EXPECT_EQ(ParseKeybag(header + goodClass)->classes.at(0).protectionClass, 1u);

  // Each input is expected to fail; the last adds DPSL and DPIC fields to an otherwise good
  // keybag.
  const std::string cases[] = {
      "",
      header,                                                                // no class keys
      tlv("UUID", std::string(16, 'u')) + tlv("ITER", be10000) + goodClass,  // no salt
      header + goodClass.substr(0, goodClass.size() - 10),                   // class key cut short
      header + tlv("UUID", std::string(16, 'c')) + tlv("CLAS", std::string("\0\0\0\1", 4)) +
          tlv("WRAP", std::string("\0\0\0\1", 4)) + tlv("WPKY", std::string(40, 'k')),  // device-only key
      header + "WPKY" + std::string("\xff\xff\xff\xff", 4) + "x",                       // length past the end
      // Rounds beyond any device's: the derivation alone would keep a core busy for half an hour.
      tlv("VERS", std::string("\0\0\0\3", 4)) + tlv("UUID", std::string(16, 'u')) + tlv("SALT", std::string(20, 's')) +
          tlv("ITER", std::string("\x7f\xff\xff\xff", 4)) + goodClass,
      header + tlv("DPSL", std::string(20, 'd')) + tlv("DPIC", std::string("\x0b\xeb\xc2\x01", 4)) + goodClass,
  };
  // The bytes are binary, so the size alone tells the failing case apart.
  for (const auto& bytes : cases) EXPECT_FALSE(ParseKeybag(bytes)) << bytes.size();
}

// expected/keys.tsv of a sample: passcode key and class keys by section.
std::map<std::string, std::string> ExpectedKeys(const fs::path& file, const std::string& section) {
  std::map<std::string, std::string> keys;
  std::ifstream in(file);
  // An empty section name reads the whole file.
  bool inSection = section.empty();
  for (std::string line; std::getline(in, line);) {
    // Each "## " heading switches reading on or off; the section is matched as a substring, so a
    // sample's file name selects the heading that contains it.
    if (line.rfind("## ", 0) == 0) inSection = line.find(section) != std::string::npos;
    // Headings and other '#' lines are never read as keys.
    if (!inSection || line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, a, b;
    fields >> name >> a >> b;
    // A line's last field is the value: "name value" gives value, and "name x value" gives its
    // third field.
    keys[name] = b.empty() ? a : b;
  }
  return keys;
}

// Real keybags: the password's key unwraps every class key to the independently computed value.
// The iOS 10.2 keybag runs the full 10,000,000-round SHA-256 stage (about two seconds).
TEST(KeybagTest, RealKeybagsUnlockToTheKnownKeys) {
  const fs::path samples = Anchors() / "encrypted-backup" / "john-samples-itunes-backup";
  // The samples are optional, so the test is skipped, not failed, without them.
  if (!fs::exists(samples)) GTEST_SKIP() << "no sample data at " << samples;
  const struct {
    const char *file, *password;
  } cases[] = {{"Manifest-9-test123.plist", "test123"},
               {"Manifest-9-123456.plist", "123456"},
               {"Manifest-10-test123.plist", "test123"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto expected = ExpectedKeys(samples / "expected" / "keys.tsv", c.file);
    // An empty map means the section name matched no heading.
    ASSERT_FALSE(expected.empty());
    fixtures::TempDir folder;
    // ReadManifestPlist reads Manifest.plist from a folder, so each sample is copied into its own
    // folder under that name.
    fs::copy_file(samples / c.file, folder / "Manifest.plist");
    ManifestPlist plist;
    ASSERT_THAT(ReadManifestPlist(folder.path(), plist), IsOk());
    EXPECT_EQ(plist.isEncrypted, std::optional<bool>(true));

    const auto keybag = ParseKeybag(plist.backupKeyBag);
    ASSERT_TRUE(keybag);
    // Only the iOS 10 sample, whose file name contains "-10-", is expected to carry the SHA-256
    // stage.
    EXPECT_EQ(keybag->HasSha256Stage(), std::string(c.file).find("-10-") != std::string::npos);
    Key256 passcode;
    ASSERT_TRUE(DerivePasscodeKey(*keybag, c.password, passcode));
    EXPECT_EQ(HexOf(passcode), expected.at("passcode_key"));
    const ClassKeys classKeys = UnlockClassKeys(*keybag, passcode);
    // Each sample keybag unlocks eleven class keys.
    EXPECT_EQ(classKeys.size(), 11u);
    for (const auto& [cls, key] : classKeys)
      EXPECT_EQ(HexOf(key), expected.at("class_" + std::to_string(cls) + "_key"));
    // Only sections that list a manifest_key check unwrapping the manifest's key with the class
    // keys.
    if (expected.count("manifest_key")) {
      const auto manifestKey = UnwrapClassWrappedKey(classKeys, plist.manifestKey);
      ASSERT_TRUE(manifestKey);
      EXPECT_EQ(HexOf(*manifestKey), expected.at("manifest_key"));
    }
    if (keybag->HasSha256Stage()) continue;  // another two seconds for what the others show
    Key256 wrong;
    // Derivation succeeds for any password; only unwrapping fails, so a wrong password shows up as
    // no unlocked class keys.
    ASSERT_TRUE(DerivePasscodeKey(*keybag, std::string(c.password) + "x", wrong));
    EXPECT_TRUE(UnlockClassKeys(*keybag, wrong).empty());
  }
}

// Published password vectors: (version, WPKY, ITER, SALT, DPIC, DPSL). The two-stage derivation
// is checked on the vector whose SHA-256 stage has only 1000 rounds; the others take seconds each.
TEST(KeybagTest, PublishedPasswordVectors) {
  const fs::path file = Anchors() / "keybag-vectors" / "itunes_backup_hash_vectors.txt";
  if (!fs::exists(file)) GTEST_SKIP() << "no sample data at " << file;
  std::ifstream in(file);
  int checked = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    std::string password, hash;
    // Each row is the password, a tab, then the hash, whose '*'-separated fields hold the values
    // listed above the test.
    std::getline(row, password, '\t');
    std::getline(row, hash, '\t');
    std::vector<std::string> f;
    std::istringstream parts(hash);
    for (std::string part; std::getline(parts, part, '*');) f.push_back(part);
    // Fields 1 to 4 are read for every vector, so fewer than five fields is a malformed row.
    ASSERT_GE(f.size(), 5u) << hash;
    Keybag bag;
    bag.iterations = static_cast<std::uint32_t>(std::stoul(f[3]));
    bag.salt = Unhex(f[4]);
    if (f[1] == "10") {
      bag.dpIterations = static_cast<std::uint32_t>(std::stoul(f[5]));
      bag.dpSalt = Unhex(f[6]);
      // Only two-stage vectors with at most 1000 SHA-256 rounds are run, to keep the test fast.
      if (bag.dpIterations > 1000) continue;
    }
    // One class key made from the vector's WPKY is enough, because unwrapping it proves the
    // password.
    bag.classes.push_back({1, 2, 0, Unhex(f[2])});
    SCOPED_TRACE(hash.substr(0, 60));
    Key256 key;
    ASSERT_TRUE(DerivePasscodeKey(bag, password, key));
    EXPECT_EQ(UnlockClassKeys(bag, key).size(), 1u);
    // The password with "!" appended must derive a key that unwraps nothing.
    ASSERT_TRUE(DerivePasscodeKey(bag, password + "!", key));
    EXPECT_TRUE(UnlockClassKeys(bag, key).empty());
    ++checked;
  }
  // At least three vectors must be checked, so a file that is empty or has every row skipped still
  // fails.
  EXPECT_GE(checked, 3);
}

}  // namespace
}  // namespace vesmar
