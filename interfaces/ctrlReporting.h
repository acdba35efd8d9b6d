// How the core tells the rest of the program what happened.
#pragma once

#include <cstdint>
#include <string>

class TEventReporter {
 public:
  virtual ~TEventReporter() = default;
  // Filtered by the panel's level; errors raise a notice.
  virtual void ReportEvent(uint8_t Level, const std::string& Source, const std::string& Text) = 0;
  // The event log itself, whatever the filter. 0 written, 1 not written.
  virtual int LogEvent(uint8_t Level, const std::string& Source, const std::string& Text) = 0;
};
