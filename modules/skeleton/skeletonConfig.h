// The example module's settings: one request path and the text that answers
// it, kept in skeleton.cfg beside the module.
#pragma once

#include <string>
#include <string_view>

class TSkeletonConfig {
 public:
  static constexpr std::string_view kVersion = "Szkielet 1.0";

  // The request path answered, decoded ("/witaj.htm"); empty answers none.
  std::string FPath;
  // The HTML sent for it.
  std::string FAnswer;

  // A missing file or one of another version gives empty settings. A file
  // that exists but cannot be read throws.
  void Load(const std::string& File);
  // Throws when the file cannot be written.
  void Save(const std::string& File) const;
};
