#include "modules/cgi/ctrlCgi.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "moduleapi/TText.h"
#include "moduleapi/ctrlRequestPath.h"
#include "platform/ctrlProcess.h"

namespace {

void AddEntry(std::string& Block, std::string_view Name, std::string_view Value) {
  // A zero byte inside a value would start an entry of the client's choosing.
  Value = Value.substr(0, Value.find('\0'));
  if (Value.empty()) return;
  Block.append(Name).append(1, '=').append(Value).append(1, '\0');
}

std::string_view ServerVariable(const char* Name) {
  const char* v = std::getenv(Name);
  return v ? v : "";
}

std::string DurationText(int Ms) {
  return Ms % 1000 == 0 ? std::to_string(Ms / 1000) + " s" : std::to_string(Ms) + " ms";
}

std::string SizeText(size_t Bytes) {
  return Bytes % MIB == 0 ? std::to_string(Bytes / MIB) + " MiB" : std::to_string(Bytes) + " B";
}

std::string QuotedProgram(const std::string& CommandLine) { return "\"" + CommandLine + "\""; }

// What the request's path holds after the script's own URL path (Path), which
// the host cut there for a path that went on; empty for a plain request.
std::string_view ExtraPath(const TRequestInfo& R) {
  std::string_view uri = TextOf(R.RequestUri), path = TextOf(R.Path);
  uri = uri.substr(0, uri.find('?'));
  if (uri.size() <= path.size() || uri.substr(0, path.size()) != path) return {};
  return uri.substr(path.size());
}

// The scheme of the Authorization header ("Basic").
std::string_view AuthScheme(std::string_view Authorization) {
  return Authorization.substr(0, Authorization.find(' '));
}

}  // namespace

std::string BuildCgiEnvironment(const TRequestInfo& R, TCgiKind Kind) {
  std::string b;
  AddEntry(b, "REDIRECT_STATUS", "200");
  AddEntry(b, "HTTP_AUTHORIZATION", TextOf(R.Authorization));
  AddEntry(b, "HTTP_ACCEPT", TextOf(R.Accept));
  AddEntry(b, "HTTP_REFERER", TextOf(R.Referer));
  AddEntry(b, "HTTP_ACCEPT_LANGUAGE", TextOf(R.AcceptLanguage));
  AddEntry(b, "CONTENT_TYPE", TextOf(R.ContentType));
  AddEntry(b, "HTTP_USER_AGENT", TextOf(R.UserAgent));
  AddEntry(b, "HTTP_HOST", TextOf(R.Host));
  if (TextOf(R.Method) == "POST") AddEntry(b, "CONTENT_LENGTH", std::to_string(int32_t(R.PostedDataLen)));
  AddEntry(b, "HTTP_CONNECTION", TextOf(R.Connection));
  AddEntry(b, "HTTP_CACHE_CONTROL", TextOf(R.CacheControl));
  AddEntry(b, "HTTP_COOKIE", TextOf(R.Cookie));
  for (const char* name : {"PATH", "SystemRoot", "COMSPEC", "PATHEXT", "WINDIR"})
    AddEntry(b, name, ServerVariable(name));
  AddEntry(b, "SERVER_SIGNATURE", TextOf(R.ServerSignature));
  AddEntry(b, "SERVER_SOFTWARE", TextOf(R.ServerSoftware));
  AddEntry(b, "SERVER_NAME", TextOf(R.ServerName));
  AddEntry(b, "SERVER_ADDR", TextOf(R.ServerAddr));
  AddEntry(b, "SERVER_PORT", TextOf(R.ServerPort));
  AddEntry(b, "REMOTE_ADDR", TextOf(R.RemoteAddr));
  AddEntry(b, "DOCUMENT_ROOT", TextOf(R.DocumentRoot));
  AddEntry(b, "SERVER_ADMIN", TextOf(R.AdminMail));
  // The script, not the interpreter: an interpreter given its own path here
  // would run its own binary as the script.
  if (Kind == TCgiKind::Interpreter) AddEntry(b, "SCRIPT_FILENAME", TextOf(R.FileName));
  AddEntry(b, "REMOTE_PORT", TextOf(R.RemotePort));
  AddEntry(b, "GATEWAY_INTERFACE", "CGI/1.1");
  AddEntry(b, "SERVER_PROTOCOL", TextOf(R.Version));
  AddEntry(b, "REQUEST_METHOD", TextOf(R.Method));
  AddEntry(b, "QUERY_STRING", TextOf(R.Params));
  AddEntry(b, "REQUEST_URI", TextOf(R.RequestUri));
  // The script's URL path and what follows it, decoded; the latter also as a
  // place below the root, as programs that take it for a file expect.
  std::string pathInfo = UrlDecode(ExtraPath(R));
  AddEntry(b, "PATH_INFO", pathInfo);
  if (!pathInfo.empty()) {
    std::string_view root = TextOf(R.DocumentRoot);
    if (!root.empty() && root.back() == '/') root.remove_suffix(1);
    AddEntry(b, "PATH_TRANSLATED", std::string(root) + pathInfo);
  }
  AddEntry(b, "SCRIPT_NAME", UrlDecode(TextOf(R.Path)));
  // No name is looked up: the address stands for it, as the standard allows.
  AddEntry(b, "REMOTE_HOST", TextOf(R.RemoteAddr));
  AddEntry(b, "AUTH_TYPE", AuthScheme(TextOf(R.Authorization)));
  b.push_back('\0');
  return b;
}

TCgiRun RunCgi(const std::string& CommandLine, const TRequestInfo& Request, TCgiKind Kind, int LimitMs,
               size_t MaxOutput, int TotalMs) {
  std::string_view body;
  int32_t bodyLen = Request.PostedDataLen;
  if (bodyLen > 0 && TextOf(Request.Method) == "POST")
    body = TextOf(Request.PostedData).substr(0, size_t(bodyLen));

  TProcessLimits limits;
  (Kind == TCgiKind::Program ? limits.TotalMs : limits.IdleMs) = LimitMs;
  if (Kind == TCgiKind::Interpreter) limits.TotalMs = TotalMs;
  limits.MaxOutput = MaxOutput;
  TProcessResult run = RunProcess(CommandLine, BuildCgiEnvironment(Request, Kind), body, limits);

  TCgiRun r;
  std::string system = run.Error ? std::strerror(run.Error) : "";
  switch (run.Failure) {
    case TProcessFailure::None:
      // An empty answer would make the host send the script or program file itself.
      if (run.Output.Size() == 0) {
        r.Error = "Program " + QuotedProgram(CommandLine) + " nie przesłał żadnych danych";
        break;
      }
      r.Ok = true;
      r.Output = std::move(run.Output);
      break;
    case TProcessFailure::OutputPipe:
      r.Error = "Nie można utworzyć \"pipe dla stdout\": " + system;
      break;
    case TProcessFailure::InputPipe:
      r.Error = "Nie można utworzyć \"pipe\" dla sdtin: " + system;
      break;
    case TProcessFailure::Start:
      r.Error = "Nie można utworzyć procesu " + QuotedProgram(CommandLine) + ": " + system;
      break;
    case TProcessFailure::Read:
      r.Error = "Błąd podczas odczytu z \"pipe\": " + system;
      break;
    case TProcessFailure::TimeLimit:
      r.TimedOut = true;
      r.Error = "Program " + QuotedProgram(CommandLine) + " nie zakończył działania w ciągu " +
                DurationText(limits.TotalMs) + " i został zakończony";
      break;
    case TProcessFailure::IdleLimit:
      r.Error = "Program " + QuotedProgram(CommandLine) + " nie przesłał danych przez " +
                DurationText(LimitMs) + " i został zakończony";
      break;
    case TProcessFailure::OutputLimit:
      r.Error = "Program " + QuotedProgram(CommandLine) + " przesłał więcej niż " + SizeText(MaxOutput) +
                " danych i został zakończony";
      break;
    case TProcessFailure::Spill:
      r.Error = "Nie można zapisać odpowiedzi programu " + QuotedProgram(CommandLine) +
                " do pliku tymczasowego: " + system;
      break;
  }
  return r;
}

namespace {

void AnswerFailure(TRequestInfo& Request, std::string_view Text, std::string_view Label) {
  SetText(Request.Answer, Text);
  SetText(Request.Reason, Label);
  Request.Action = raError;
  Request.Status = -1;
}

// The output as the answer's text: the file itself, mapped, once the output
// left memory; 0 when it cannot be made.
ostr_ref AnswerText(TSpillBuffer& Output) {
  if (Output.Size() > UINT32_MAX) return 0;
  const uint32_t size = uint32_t(Output.Size());
  if (Output.InFile()) return ostr_from_file(Output.TakeFile(), size);
  return ostr_new(Output.Bytes().data(), size);
}

void RunAndAnswer(TRequestInfo& Request, const std::string& CommandLine, TCgiKind Kind, int LimitMs,
                  std::string_view Label, size_t MaxOutput, int TotalMs) {
  TCgiRun run = RunCgi(CommandLine, Request, Kind, LimitMs, MaxOutput, TotalMs);
  if (run.Ok) {
    const uint64_t size = run.Output.Size();
    if (ostr_ref text = AnswerText(run.Output)) {
      ClearText(Request.Answer);
      Request.Answer = text;
      Request.Action = raCgi;
      Request.Status = STATUS_NO_LAST_MODIFIED;
      return;
    }
    run.Error = "Brak pamięci na odpowiedź programu " + QuotedProgram(CommandLine) + " (" +
                std::to_string(size) + " bajtów)";
  }
  if (run.TimedOut) {
    // The page names no local path; its event (level 2) takes the reason.
    int ms = Kind == TCgiKind::Program ? LimitMs : TotalMs;
    SetText(Request.Reason, std::string(Label) + ": program nie odpowiedział w ciągu " + DurationText(ms));
    Request.Action = raError;
    Request.Status = 504;
    return;
  }
  AnswerFailure(Request, run.Error, Label);
}

}  // namespace

void AnswerCgiRequest(TRequestInfo& Request, const std::string& CommandLine, TCgiKind Kind, int LimitMs,
                      std::string_view Label, size_t MaxOutput, int TotalMs) noexcept {
  GuardRequest(Request, Label,
               [&] { RunAndAnswer(Request, CommandLine, Kind, LimitMs, Label, MaxOutput, TotalMs); });
}

void GuardRequest(TRequestInfo& Request, std::string_view Label,
                  const std::function<void()>& Handle) noexcept {
  try {
    Handle();
    return;
  } catch (const std::exception& e) {
    try {
      AnswerFailure(Request, std::string("Błąd podczas obsługi żądania: ") + e.what(), Label);
      return;
    } catch (...) {
    }
  } catch (...) {
  }
  // Not even the text fits: the action alone still gives the client its 500.
  Request.Action = raError;
  Request.Status = -1;
}
