#include "core/ctrlResponse.h"

#include <algorithm>

#include "core/tools/ctrlTools.h"

std::string_view ReasonPhrase(int Status) {
  switch (Status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Time-out";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request-URI Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested range not satisfiable";
    case 417: return "Expectation Failed";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Time-out";
    case 505: return "HTTP Version not supported";
    default: return "";
  }
}

std::string HtmlEscape(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (char c : Text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string FillErrorTemplate(std::string Page, const TErrorPageValues& V) {
  // Templates and texts share one encoding here, so nothing is converted.
  StrReplaceAll(Page, "{SERVER_ADDRESS}", HtmlEscape(V.Host));
  StrReplaceAll(Page, "{SERVER_SOFTWARE}", V.SoftwareLink);
  StrReplaceAll(Page, "{SERVER_IP}", V.ServerAddr);
  StrReplaceAll(Page, "{SERVER_PORT}", V.ServerPort);
  StrReplaceAll(Page, "{SERVER_NAME}", V.ServerName);
  StrReplaceAll(Page, "{ADMIN_MAIL}", V.AdminMail);
  StrReplaceAll(Page, "{REQUEST}", HtmlEscape(V.Request));
  StrReplaceAll(Page, "{REASON}", V.Reason);
  return Page;
}

TCgiHead ParseCgiAnswer(std::string& Answer) {
  TCgiHead h;
  size_t sep = Answer.find("\r\n\r\n");
  // 1-based position of the separator, 0 without one.
  long long p = sep == std::string::npos ? 0 : (long long)sep + 1;
  std::string_view head = p <= 1 ? std::string_view() : std::string_view(Answer).substr(0, size_t(p - 1));
  size_t st = head.find("Status: ");
  if (st != std::string_view::npos) {
    std::string_view digits = head.substr(st + 8, 3);
    int v = 0;
    bool ok = digits.size() == 3;
    for (char c : digits) {
      if (c < '0' || c > '9') ok = false;
      v = v * 10 + (c - '0');
    }
    h.Status = ok ? v : 200;
  }
  // Without a header block the count would be negative; no such length exists.
  h.ContentLength = std::max(0LL, (long long)Answer.size() - p - 3);
  if (Answer.compare(0, 8, "Status: ") == 0) {
    size_t eol = Answer.find("\r\n");
    Answer.erase(0, eol == std::string::npos ? Answer.size() : eol + 2);
  }
  return h;
}
