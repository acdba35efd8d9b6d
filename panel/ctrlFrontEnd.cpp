/*
 * Passes message pumping to the front end when no reactor round runs, and answers the machine
 * questions from the platform's address functions.
 */
#include "panel/ctrlFrontEnd.h"

#include "platform/ctrlLocalAddr.h"
#include "platform/ctrlReactor.h"

void Pump(TFrontEnd& FrontEnd, const TReactor& Reactor) {
  if (!Reactor.InRound()) FrontEnd.ProcessMessages();
}

std::string TLocalMachine::HostName() const { return LocalHostName(); }

std::vector<std::string> TLocalMachine::IpAddresses() const { return LocalIpAddresses(); }
std::vector<std::string> TLocalMachine::Ipv6Addresses() const { return LocalIpv6Addresses(); }
