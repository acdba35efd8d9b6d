// The module files as delivered, read as ELF files: what each needs from the
// dynamic linker and what it exports. A module loaded for a server run must not
// bring Qt in (headless mode stays small); its dialog lives in the library
// <name>.dialog.so beside it, which ShowConfig loads only when asked.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "moduleapi/ctrlDialogLibrary.h"
#include "tests/support/KvdModule.h"

namespace fs = std::filesystem;

namespace {

struct TElfLinkage {
  std::vector<std::string> Needed;
  std::set<std::string> Exports;  // defined global and weak dynamic symbols
};

// Reads the dynamic section and the dynamic symbol table of a 64-bit ELF file.
// Anything out of the file's bounds throws.
TElfLinkage ReadElfLinkage(const std::string& Path) {
  const std::string b = ReadFile(Path);
  auto at = [&b]<typename T>(uint64_t Offset, T& Out) {
    if (Offset > b.size() || b.size() - Offset < sizeof(T))
      throw std::out_of_range("past the end of the file");
    std::memcpy(&Out, b.data() + Offset, sizeof(T));
  };
  auto text = [&b](uint64_t Offset) {
    if (Offset >= b.size()) throw std::out_of_range("name past the end of the file");
    return std::string(b.c_str() + Offset);
  };
  Elf64_Ehdr eh;
  at(0, eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64)
    throw std::runtime_error("not a 64-bit ELF file");
  auto section = [&](uint64_t Index) {
    Elf64_Shdr s;
    at(eh.e_shoff + Index * eh.e_shentsize, s);
    return s;
  };

  TElfLinkage out;
  for (uint64_t i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr s = section(i);
    if (s.sh_type != SHT_DYNAMIC && s.sh_type != SHT_DYNSYM) continue;
    if (s.sh_entsize == 0) throw std::runtime_error("a table without entry size");
    const uint64_t names = section(s.sh_link).sh_offset;
    for (uint64_t off = s.sh_offset; off + s.sh_entsize <= s.sh_offset + s.sh_size; off += s.sh_entsize) {
      if (s.sh_type == SHT_DYNAMIC) {
        Elf64_Dyn d;
        at(off, d);
        if (d.d_tag == DT_NEEDED) out.Needed.push_back(text(names + d.d_un.d_val));
      } else {
        Elf64_Sym sym;
        at(off, sym);
        const int bind = ELF64_ST_BIND(sym.st_info);
        if (sym.st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK))
          out.Exports.insert(text(names + sym.st_name));
      }
    }
  }
  return out;
}

std::set<std::string> QtLibraries(const TElfLinkage& L) {
  std::set<std::string> qt;
  for (const std::string& n : L.Needed)
    if (n.starts_with("libQt")) qt.insert(n);
  return qt;
}

const std::string kPlugins = std::string(OSTREL_DIR) + "/Plugins";

struct TDelivered {
  const char* Name;
  bool Dialog;
  std::set<std::string> Qt;  // the Qt libraries the module itself may need
};

const TDelivered kDelivered[] = {
    // The listing's type names come from Qt Core's MIME database; no windows.
    {"browser", false, {"libQt6Core.so.6"}},
    {"users", true, {}},
    {"sites", true, {}},
    {"barrier", true, {}},
    {"php", true, {}},
    {"asp", true, {}},
    {"spawner", true, {}},
};

const std::set<std::string> kModuleExports = {"GetModuleInfo", "ProccessMessage", "ShowConfig", "ShowInfo"};

// Every module file of the program folder is one of the table (the example
// module only when built into it), and every other library there is the
// dialog of a module that has one.
TEST(Delivered, PluginsHoldsTheModulesAndTheirDialogsOnly) {
  std::set<std::string> known = {"skeleton.kvd", "skeleton.dialog.so"};
  for (const TDelivered& m : kDelivered) {
    known.insert(std::string(m.Name) + ".kvd");
    EXPECT_TRUE(fs::is_regular_file(kPlugins + "/" + m.Name + ".kvd")) << m.Name;
    EXPECT_EQ(fs::exists(DialogLibraryPath(kPlugins + "/" + m.Name + ".kvd")), m.Dialog) << m.Name;
    if (m.Dialog) known.insert(std::string(m.Name) + ".dialog.so");
  }
  for (const fs::directory_entry& e : fs::directory_iterator(kPlugins)) {
    const std::string name = e.path().filename();
    if (e.path().extension() != ".kvd" && e.path().extension() != ".so") continue;
    EXPECT_TRUE(known.count(name)) << name;
  }
}

TEST(Delivered, ModulesNeedNoQtWhileTheirDialogsDo) {
  std::vector<std::pair<std::string, TDelivered>> files;
  for (const TDelivered& m : kDelivered) files.emplace_back(kPlugins + "/" + m.Name + ".kvd", m);
  files.emplace_back(OSTREL_SKELETON_KVD, TDelivered{"skeleton", true, {}});
  for (const auto& [file, m] : files) {
    SCOPED_TRACE(file);
    const TElfLinkage module = ReadElfLinkage(file);
    EXPECT_EQ(QtLibraries(module), m.Qt);
    EXPECT_EQ(module.Exports, kModuleExports);
    if (!m.Dialog) continue;
    const TElfLinkage dialog = ReadElfLinkage(DialogLibraryPath(file));
    EXPECT_TRUE(QtLibraries(dialog).count("libQt6Widgets.so.6"));
    EXPECT_EQ(dialog.Exports, std::set<std::string>{"ShowModuleDialog"});
  }
}

}  // namespace
