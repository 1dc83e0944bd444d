#include <elf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kivo::e2e {
namespace {

// Reads parts of a file at given offsets; the program is large, so only what is needed.
class FileReader {
 public:
  explicit FileReader(const char* path) : in_(path, std::ios::binary) {
    if (!in_) throw std::runtime_error(std::string("cannot read ") + path);
  }
  template <typename T>
  T read(std::uint64_t offset) {
    T value;
    read_into(offset, &value, sizeof value);
    return value;
  }
  std::vector<char> read_bytes(std::uint64_t offset, std::uint64_t size) {
    std::vector<char> bytes(size);
    read_into(offset, bytes.data(), size);
    return bytes;
  }

 private:
  void read_into(std::uint64_t offset, void* into, std::uint64_t size) {
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(static_cast<char*>(into), static_cast<std::streamsize>(size));
    if (!in_) throw std::runtime_error("truncated ELF file");
  }
  std::ifstream in_;
};

// Functions the executable defines in its dynamic symbol table: what shared libraries loaded
// into the process would bind to instead of their own copies.
std::vector<std::string> exported_functions(const char* path) {
  FileReader file(path);
  const auto header = file.read<Elf64_Ehdr>(0);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    throw std::runtime_error("not a 64-bit ELF file");
  const auto section_at = [&](unsigned index) {
    return file.read<Elf64_Shdr>(header.e_shoff + std::uint64_t{index} * header.e_shentsize);
  };
  std::vector<std::string> names;
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    const auto section = section_at(i);
    if (section.sh_type != SHT_DYNSYM) continue;
    const auto strings_section = section_at(section.sh_link);
    auto strings = file.read_bytes(strings_section.sh_offset, strings_section.sh_size);
    strings.push_back('\0');
    const auto symbols = file.read_bytes(section.sh_offset, section.sh_size);
    for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= symbols.size(); at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, symbols.data() + at, sizeof symbol);
      if (symbol.st_shndx == SHN_UNDEF || ELF64_ST_TYPE(symbol.st_info) != STT_FUNC) continue;
      if (symbol.st_name >= strings.size()) throw std::runtime_error("bad symbol name");
      names.emplace_back(strings.data() + symbol.st_name);
    }
  }
  return names;
}

// The engine's libraries carry their own copies of standard library templates; were the
// program to export its copies (built with other flags, instrumented in a sanitizer build),
// the engine's calls would run ours on its objects.
TEST(ProgramSymbols, TheProgramExportsNoFunctionOfItsOwn) {
  const auto names = exported_functions(KIVO_PROGRAM_PATH);
  std::string listed;
  for (std::size_t i = 0; i < names.size() && i < 20; ++i)
    listed += names[i] + "\n";
  EXPECT_TRUE(names.empty()) << names.size() << " exported, among them:\n" << listed;
}

}  // namespace
}  // namespace kivo::e2e
