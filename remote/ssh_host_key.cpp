#include "remote/ssh_host_key.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include "base/file_io.h"

namespace sonavelt::remote {
namespace {

// SHA-256 (FIPS 180-4), enough for fingerprints of a few hundred bytes.
constexpr std::array<uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
    0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
    0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
    0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

uint32_t RotateRight(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

std::array<uint8_t, 32> Sha256(std::string_view data) {
  std::array<uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string message(data);
  uint64_t bit_length = static_cast<uint64_t>(data.size()) * 8;
  message += static_cast<char>(0x80);
  while (message.size() % 64 != 56) message += '\0';
  for (int i = 7; i >= 0; --i) message += static_cast<char>((bit_length >> (8 * i)) & 0xff);

  for (size_t block = 0; block < message.size(); block += 64) {
    std::array<uint32_t, 64> w{};
    for (int i = 0; i < 16; ++i) {
      for (int b = 0; b < 4; ++b)
        w[i] = (w[i] << 8) | static_cast<uint8_t>(message[block + 4 * i + b]);
    }
    for (int i = 16; i < 64; ++i) {
      uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
      uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
      uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
      uint32_t choose = (e & f) ^ (~e & g);
      uint32_t t1 = k + s1 + choose + kRoundConstants[i] + w[i];
      uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
      uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
      uint32_t t2 = s0 + majority;
      k = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a; h[1] += b; h[2] += c; h[3] += d;
    h[4] += e; h[5] += f; h[6] += g; h[7] += k;
  }
  std::array<uint8_t, 32> digest{};
  for (int i = 0; i < 8; ++i)
    for (int b = 0; b < 4; ++b) digest[4 * i + b] = static_cast<uint8_t>(h[i] >> (24 - 8 * b));
  return digest;
}

// SHA-1 (FIPS 180-4), for the HMAC of hashed known-hosts entries.
std::array<uint8_t, 20> Sha1(std::string_view data) {
  std::array<uint32_t, 5> h = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::string message(data);
  uint64_t bit_length = static_cast<uint64_t>(data.size()) * 8;
  message += static_cast<char>(0x80);
  while (message.size() % 64 != 56) message += '\0';
  for (int i = 7; i >= 0; --i) message += static_cast<char>((bit_length >> (8 * i)) & 0xff);
  auto rotl = [](uint32_t x, int n) { return (x << n) | (x >> (32 - n)); };
  for (size_t block = 0; block < message.size(); block += 64) {
    std::array<uint32_t, 80> w{};
    for (int i = 0; i < 16; ++i)
      for (int b = 0; b < 4; ++b)
        w[i] = (w[i] << 8) | static_cast<uint8_t>(message[block + 4 * i + b]);
    for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f, k;
      if (i < 20) { f = (b & c) | (~b & d); k = 0x5A827999; }
      else if (i < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1; }
      else if (i < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDC; }
      else { f = b ^ c ^ d; k = 0xCA62C1D6; }
      uint32_t t = rotl(a, 5) + f + e + k + w[i];
      e = d; d = c; c = rotl(b, 30); b = a; a = t;
    }
    h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e;
  }
  std::array<uint8_t, 20> digest{};
  for (int i = 0; i < 5; ++i)
    for (int b = 0; b < 4; ++b) digest[4 * i + b] = static_cast<uint8_t>(h[i] >> (24 - 8 * b));
  return digest;
}

std::string HmacSha1(std::string key, std::string_view message) {
  if (key.size() > 64) {
    auto d = Sha1(key);
    key.assign(d.begin(), d.end());
  }
  key.resize(64, '\0');
  std::string inner(64, '\0'), outer(64, '\0');
  for (int i = 0; i < 64; ++i) {
    inner[i] = static_cast<char>(key[i] ^ 0x36);
    outer[i] = static_cast<char>(key[i] ^ 0x5c);
  }
  auto first = Sha1(inner + std::string(message));
  auto second = Sha1(outer + std::string(first.begin(), first.end()));
  return std::string(second.begin(), second.end());
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(std::string_view bytes, bool pad) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
    if (n > 1) group |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    if (n > 2) group |= static_cast<uint8_t>(bytes[i + 2]);
    for (size_t c = 0; c < n + 1; ++c) out += kBase64[(group >> (18 - 6 * c)) & 0x3f];
    if (pad) out.append(3 - n, '=');
  }
  return out;
}

std::string Unbase64(std::string_view text) {
  std::string out;
  uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    const char* at = std::strchr(kBase64, c);
    if (c == '=' || c == '\0' || at == nullptr) break;
    group = (group << 6) | static_cast<uint32_t>(at - kBase64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((group >> bits) & 0xff);
    }
  }
  return out;
}

// The key type an SSH key blob starts with ("ssh-ed25519").
std::string KeyTypeOf(std::string_view blob) {
  if (blob.size() < 4) return {};
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n = (n << 8) | static_cast<uint8_t>(blob[i]);
  if (n > blob.size() - 4) return {};
  return std::string(blob.substr(4, n));
}

std::string HostPattern(const std::string& server, uint16_t port) {
  return port == 22 ? server : "[" + server + "]:" + std::to_string(port);
}

// True when one comma-separated host field of a known-hosts line names the host.
bool HostFieldMatches(const std::string& field, const std::string& host) {
  if (field.rfind("|1|", 0) == 0) {
    size_t bar = field.find('|', 3);
    if (bar == std::string::npos) return false;
    std::string salt = Unbase64(field.substr(3, bar - 3));
    return Base64(HmacSha1(salt, host), true) == field.substr(bar + 1);
  }
  std::stringstream patterns(field);
  std::string pattern;
  bool matched = false;
  while (std::getline(patterns, pattern, ',')) {
    bool negated = !pattern.empty() && pattern[0] == '!';
    if (negated) pattern.erase(0, 1);
    if (pattern == host) {
      if (negated) return false;
      matched = true;
    }
  }
  return matched;
}

struct HostKeyProbe {
  std::string fingerprint;
  std::string blob;
};

int OnHostKey(void* user, int, const char* key, size_t length) {
  auto* probe = static_cast<HostKeyProbe*>(user);
  probe->blob.assign(key, length);
  probe->fingerprint = Sha256Fingerprint(probe->blob);
  // Reading the key is all this contact is for: go no further.
  return CURLKHMATCH_MISMATCH;
}

}  // namespace

std::string Sha256Fingerprint(std::string_view key_blob) {
  std::array<uint8_t, 32> digest = Sha256(key_blob);
  return Base64(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()),
                false);
}

std::string DefaultKnownHostsFile() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string folder;
  if (data && data[0] == '/') {
    folder = data;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home ? home : "/nonexistent") + "/.local/share";
  }
  return folder + "/sonavelt/known_hosts";
}

std::string UserKnownHostsFile() {
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "/nonexistent") + "/.ssh/known_hosts";
}

KnownHostMatch FindKnownHost(const std::string& file, const std::string& server, uint16_t port,
                             std::string_view key_blob, int* mismatch_line) {
  std::string text;
  if (!file_io::ReadWholeFile(file, &text).ok()) return KnownHostMatch::kMissing;
  std::istringstream in(text);
  const std::string host = HostPattern(server, port);
  const std::string type = KeyTypeOf(key_blob);
  KnownHostMatch result = KnownHostMatch::kMissing;
  std::string line;
  int number = 0, first_mismatch = 0;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream fields(line);
    std::string first, hosts, line_type, line_key;
    fields >> first;
    if (first.empty() || first[0] == '#') continue;
    bool revoked = first == "@revoked";
    if (first[0] == '@') {
      if (!revoked) continue;  // @cert-authority: certificates are not used here
      fields >> hosts;
    } else {
      hosts = first;
    }
    fields >> line_type >> line_key;
    if (!HostFieldMatches(hosts, host)) continue;
    bool same_key = Unbase64(line_key) == key_blob;
    if (revoked) {
      if (same_key) {
        if (mismatch_line) *mismatch_line = number;
        return KnownHostMatch::kMismatch;
      }
      continue;
    }
    if (same_key) {
      result = KnownHostMatch::kMatch;
    } else if (line_type == type && result == KnownHostMatch::kMissing) {
      result = KnownHostMatch::kMismatch;
      if (first_mismatch == 0) first_mismatch = number;
    }
  }
  if (result == KnownHostMatch::kMismatch && mismatch_line) *mismatch_line = first_mismatch;
  return result;
}

bool FindChangedHostKey(const std::string& own_file, const std::string& server, uint16_t port,
                        std::string_view key_blob, std::string* file, int* line) {
  for (const std::string& candidate : {own_file, UserKnownHostsFile()}) {
    if (candidate.empty()) continue;
    if (FindKnownHost(candidate, server, port, key_blob, line) == KnownHostMatch::kMismatch) {
      *file = candidate;
      return true;
    }
  }
  return false;
}

Status RememberHostKey(const std::string& file, const std::string& server, uint16_t port,
                       std::string_view key_blob) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  // Host keys are private to the user from the first byte, as OpenSSH
  // keeps them.
  const std::string line =
      HostPattern(server, port) + ' ' + KeyTypeOf(key_blob) + ' ' + Base64(key_blob, true);
  Status status = file_io::AppendLineAtomically(file, line, 0600);
  if (!status.ok()) return Status::IoError("writing " + file + ": " + status.message());
  return Status::Ok();
}

Status ReadSshHostKey(const std::string& server, uint16_t port, int timeout_seconds,
                      std::string* fingerprint, std::string* key_blob) {
  CURL* h = curl_easy_init();
  if (!h) return Status::IoError("cannot create a libcurl handle");
  bool ipv6 = server.find(':') != std::string::npos && server.front() != '[';
  std::string url = "sftp://" + (ipv6 ? "[" + server + "]" : server) + ":" +
                    std::to_string(port) + "/";
  HostKeyProbe probe;
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout_seconds));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_SSH_HOSTKEYFUNCTION, OnHostKey);
  curl_easy_setopt(h, CURLOPT_SSH_HOSTKEYDATA, &probe);
  CURLcode code = curl_easy_perform(h);
  curl_easy_cleanup(h);
  if (probe.fingerprint.empty())
    return Status::IoError(error[0] ? error : curl_easy_strerror(code));
  *fingerprint = probe.fingerprint;
  if (key_blob) *key_blob = probe.blob;
  return Status::Ok();
}

bool PrivateKeyIsEncrypted(const std::string& key_file) {
  std::string text;
  if (!file_io::ReadWholeFile(key_file, &text).ok()) return false;
  if (text.find("ENCRYPTED") != std::string::npos) return true;  // PEM, PKCS#8
  const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
  size_t start = text.find(begin);
  if (start == std::string::npos) return false;
  start += begin.size();
  size_t end = text.find("-----END", start);
  std::string base64;
  for (char c : text.substr(start, end == std::string::npos ? std::string::npos : end - start))
    if (!std::isspace(static_cast<unsigned char>(c))) base64 += c;
  // "openssh-key-v1\0", then the cipher's name as a string (a big-endian
  // 32-bit length and the bytes): "none" for a key without a passphrase.
  const std::string blob = Unbase64(base64);
  const std::string magic("openssh-key-v1\0", 15);
  if (blob.compare(0, magic.size(), magic) != 0 || blob.size() < magic.size() + 4) return false;
  size_t at = magic.size();
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length = length << 8 | static_cast<unsigned char>(blob[at + i]);
  return blob.compare(at + 4, length, "none") != 0;
}

}  // namespace sonavelt::remote
