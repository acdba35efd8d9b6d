#include "moduleapi/ctrlDialogLibrary.h"

#include <dlfcn.h>

#include <stdexcept>

#include "tools/ctrlFileSystem.h"

std::string DialogLibraryPath(const std::string& ModuleFile) {
  return ChangeFileExt(ModuleFile, ".dialog.so");
}

void ShowDialogLibrary(const char* ModulePath, void* ParentWnd) {
  // This code is compiled into each module, so its address names the module's
  // own file. The path the caller passes only says where the settings are.
  Dl_info self{};
  std::string module;
  if (dladdr(reinterpret_cast<void*>(&ShowDialogLibrary), &self) && self.dli_fname) module = self.dli_fname;
  if (module.empty() && ModulePath) module = ModulePath;
  const std::string file = DialogLibraryPath(module);

  void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto show = lib ? reinterpret_cast<TShowModuleDialog>(dlsym(lib, "ShowModuleDialog")) : nullptr;
  if (!show) {
    const char* error = dlerror();
    std::string reason = error ? error : file;
    if (lib) dlclose(lib);
    if (ParentWnd) throw std::runtime_error("Nie można wczytać okna konfiguracji modułu.\r\n" + reason);
    return;
  }
  // Never unloaded: the toolkit may still hold what the dialog left behind (an
  // object deleted later, a style's cache, an exception in flight), whose code
  // lives in the library. Loading it again only counts up.
  show(ModulePath, ParentWnd);
}
