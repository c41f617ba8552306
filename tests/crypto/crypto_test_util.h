// Helpers of the encryption library's tests: running the openssl and python3
// command lines as outside oracles, hexadecimal text, scratch files.
#ifndef KQ_TESTS_CRYPTO_TEST_UTIL_H
#define KQ_TESTS_CRYPTO_TEST_UTIL_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

namespace kq::crypto::test {

using Bytes = std::vector<std::uint8_t>;

inline std::string Hex(const std::uint8_t *data, std::size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text.push_back(digits[data[i] >> 4]);
    text.push_back(digits[data[i] & 15]);
  }
  return text;
}
inline std::string Hex(const Bytes &bytes) {
  return Hex(bytes.data(), bytes.size());
}

inline Bytes FromHex(const std::string &text) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

inline Bytes ToBytes(const std::string &text) {
  return Bytes(text.begin(), text.end());
}

// Runs a shell command and returns its standard output; the exit status goes
// to *status.
inline std::string Run(const std::string &command, int *status = nullptr) {
  std::string output;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (status != nullptr) *status = -1;
    return output;
  }
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  int result = pclose(pipe);
  if (status != nullptr) *status = result;
  return output;
}

// A scratch directory of one test program, removed when the program ends.
inline std::string ScratchPath(const std::string &name) {
  struct Directory {
    std::string path;
    Directory() {
      std::string pattern = testing::TempDir() + "kqcrypto.XXXXXX";
      std::vector<char> buffer(pattern.begin(), pattern.end());
      buffer.push_back('\0');
      if (mkdtemp(buffer.data()) != nullptr) path = buffer.data();
    }
    ~Directory() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
  };
  static Directory directory;
  return directory.path + "/" + name;
}

inline void WriteFile(const std::string &path, const Bytes &bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char *>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// DES-CBC with PKCS#5 padding through the openssl command line.
inline Bytes OpensslDes(bool encrypt, const Bytes &key, const Bytes &iv, const Bytes &input,
                        bool padding = true) {
  std::string in = ScratchPath("des.in"), out = ScratchPath("des.out");
  WriteFile(in, input);
  std::string command = "openssl enc " + std::string(encrypt ? "-e" : "-d") +
                        " -des-cbc -provider legacy -provider default -K " + Hex(key) + " -iv " +
                        Hex(iv) + (padding ? "" : " -nopad") + " -in " + in + " -out " + out +
                        " 2>&1";
  int status = 0;
  std::string messages = Run(command, &status);
  EXPECT_EQ(status, 0) << messages;
  return ReadFile(out);
}

// Runs a python3 program given as text with the file argument and returns
// its standard output.
inline std::string Python(const std::string &program, const std::string &argument = "") {
  std::string script = ScratchPath("script.py");
  WriteFile(script, ToBytes(program));
  int status = 0;
  std::string output =
      Run(std::string(KQ_PYTHON) + " " + script + " " + argument + " 2>&1", &status);
  EXPECT_EQ(status, 0) << output;
  return output;
}

// Deterministic test bytes.
inline Bytes PatternBytes(std::size_t count, std::uint32_t seed) {
  Bytes bytes(count);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto &b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

}  // namespace kq::crypto::test

#endif
