// Pieces of a response that need no connection: reason phrases, the error page
// from its template, and the head of a CGI answer.
#pragma once

#include <string>
#include <string_view>

// The reason phrase of a status; empty for a code without one.
std::string_view ReasonPhrase(int Status);

// What goes into an error page's placeholders; the client's values are escaped
// by FillErrorTemplate.
struct TErrorPageValues {
  std::string Host;          // {SERVER_ADDRESS}, from the client
  std::string SoftwareLink;  // {SERVER_SOFTWARE}, HTML
  std::string ServerAddr;    // {SERVER_IP}
  std::string ServerPort;    // {SERVER_PORT}
  std::string ServerName;    // {SERVER_NAME}
  std::string AdminMail;     // {ADMIN_MAIL}
  std::string Request;       // {REQUEST}, decoded, from the client
  std::string Reason;        // {REASON}
};

std::string FillErrorTemplate(std::string Page, const TErrorPageValues& V);

// A module's CGI output taken apart. Header lines end in CR LF or LF and the
// first empty line ends them; "Status" (any case) names the status with a code
// 100-599 at the start of its value. The program's own Content-Length is
// dropped, since the server counts the body itself.
struct TCgiHead {
  bool Valid = false;
  std::string Error;  // why the output is no CGI answer
  int Status = 200;
  std::string Headers;  // the other header lines, each ended by CR LF
  size_t BodyStart = 0;
};
TCgiHead ParseCgiAnswer(std::string_view Answer);
