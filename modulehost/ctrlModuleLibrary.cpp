/*
 * Gives a library handle one owner at a time, null meaning not loaded. The function pointers
 * handed out point into the library, so they must not be called after the object closes it.
 */
#include "modulehost/ctrlModuleLibrary.h"

#include <utility>

#include "platform/ctrlLibrary.h"

TModuleLibrary::TModuleLibrary(const std::string& Path) : FHandle(OpenLibrary(Path)) {}

TModuleLibrary::~TModuleLibrary() { CloseLibrary(FHandle); }

TModuleLibrary::TModuleLibrary(TModuleLibrary&& Other) noexcept
    : FHandle(std::exchange(Other.FHandle, nullptr)) {}

TModuleLibrary& TModuleLibrary::operator=(TModuleLibrary&& Other) noexcept {
  // Without this test a self-move would close the handle and then keep it.
  if (this != &Other) {
    CloseLibrary(FHandle);
    FHandle = std::exchange(Other.FHandle, nullptr);
  }
  return *this;
}

TGetModuleInfo TModuleLibrary::GetModuleInfo() const {
  return reinterpret_cast<TGetModuleInfo>(LibrarySymbol(FHandle, "GetModuleInfo"));
}

// The export is looked up with this exact spelling, double "c" included.
TProccessMessage TModuleLibrary::ProccessMessage() const {
  return reinterpret_cast<TProccessMessage>(LibrarySymbol(FHandle, "ProccessMessage"));
}

TShowConfig TModuleLibrary::ShowConfig() const {
  return reinterpret_cast<TShowConfig>(LibrarySymbol(FHandle, "ShowConfig"));
}

TShowInfo TModuleLibrary::ShowInfo() const {
  return reinterpret_cast<TShowInfo>(LibrarySymbol(FHandle, "ShowInfo"));
}
