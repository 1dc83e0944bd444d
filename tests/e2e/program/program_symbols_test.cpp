#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace kivo::e2e {
namespace {

std::vector<char> read_binary(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename T>
T read_at(const std::vector<char>& file, std::size_t offset) {
  if (offset + sizeof(T) > file.size()) throw std::runtime_error("truncated ELF file");
  T value;
  std::memcpy(&value, file.data() + offset, sizeof(T));
  return value;
}

// Functions the executable defines in its dynamic symbol table: what shared libraries loaded
// into the process would bind to instead of their own copies.
std::vector<std::string> exported_functions(const char* path) {
  const auto file = read_binary(path);
  const auto header = read_at<Elf64_Ehdr>(file, 0);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    throw std::runtime_error("not a 64-bit ELF file");
  std::vector<std::string> names;
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    const auto section = read_at<Elf64_Shdr>(file, header.e_shoff + i * header.e_shentsize);
    if (section.sh_type != SHT_DYNSYM) continue;
    const auto strings =
        read_at<Elf64_Shdr>(file, header.e_shoff + section.sh_link * header.e_shentsize);
    for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= section.sh_size; at += sizeof(Elf64_Sym)) {
      const auto symbol = read_at<Elf64_Sym>(file, section.sh_offset + at);
      if (symbol.st_shndx == SHN_UNDEF || ELF64_ST_TYPE(symbol.st_info) != STT_FUNC) continue;
      if (strings.sh_offset + symbol.st_name >= file.size()) throw std::runtime_error("bad name");
      names.emplace_back(file.data() + strings.sh_offset + symbol.st_name);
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
