// What the panel asks of the program around it: services and questions with one
// answer each, unlike the notifications, which any number of views hear.
#pragma once

#include <string>
#include <vector>

class TReactor;

// The Qt program, headless mode or a test.
class TFrontEnd {
 public:
  virtual ~TFrontEnd() = default;
  // Handles the pending window messages once, so a menu closes before the work
  // begins. The panel calls it only outside the reactor's rounds (see Pump).
  virtual void ProcessMessages() {}
  // The orderly end, after CloseProgram has stopped the server and saved.
  virtual void Quit() = 0;
  // Command code 1: end the process at once, nothing saved.
  virtual void Terminate() = 0;
  // Whether the control panel window is shown; the update check waits for it
  // to be hidden.
  virtual bool PanelVisible() const { return false; }
  // The weekly question to the update server; it may open a window. An error
  // it throws is ignored.
  virtual void CheckForUpdate() {}
};

// ProcessMessages, unless a reactor round is running: pumping there would run a
// round inside the round. Handlers reached from a reactor callback skip it.
void Pump(TFrontEnd& FrontEnd, const TReactor& Reactor);

// The machine's name and local addresses (the statistics, the start notice,
// the address list); tests give their own.
class TMachineInfo {
 public:
  virtual ~TMachineInfo() = default;
  virtual std::string HostName() const = 0;
  // IPv4 addresses of the interfaces that are up, loopback left out.
  virtual std::vector<std::string> IpAddresses() const = 0;
  // Their IPv6 addresses, link-local ones left out.
  virtual std::vector<std::string> Ipv6Addresses() const { return {}; }
};

// The machine the program runs on.
class TLocalMachine : public TMachineInfo {
 public:
  std::string HostName() const override;
  std::vector<std::string> IpAddresses() const override;
  std::vector<std::string> Ipv6Addresses() const override;
};
