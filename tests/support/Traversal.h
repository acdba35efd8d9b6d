// The public path-traversal corpora of tests/core/data, and their payloads aimed
// at a file of the test's choosing.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline const char* const TRAVERSAL_CORPORA[] = {"traversal-8-deep-exotic-encoding.txt",
                                                "traversal-deep-no-leading-slash.txt",
                                                "traversal-dotdotpwn-linux.txt", "lfi-jhaddix-linux.txt"};

// The corpus's non-empty lines, line ends removed.
inline std::vector<std::string> CorpusLines(const std::string& Name) {
  std::ifstream in(std::filesystem::path(OSTREL_SOURCE_DIR) / "tests" / "core" / "data" / Name,
                   std::ios::binary);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// The payload aimed at Target (a path without its leading "/"): {FILE}, or
// etc<sep>passwd with the payload's separator between the target's names.
// Empty when the payload names neither.
inline std::string AimAt(std::string Payload, const std::string& Target) {
  size_t f = Payload.find("{FILE}");
  if (f != std::string::npos) return Payload.replace(f, 6, Target);
  size_t e = Payload.rfind("etc");
  size_t p = e == std::string::npos ? e : Payload.find("passwd", e + 3);
  if (p == std::string::npos) return std::string();
  std::string sep = Payload.substr(e + 3, p - e - 3);
  std::string aimed;
  for (char c : Target) aimed += c == '/' ? sep : std::string(1, c);
  return Payload.replace(e, p + 6 - e, aimed);
}
