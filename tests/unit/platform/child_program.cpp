// A tiny program the process tests start. Arguments: exit code, repeat count, then texts.
// It writes each text between brackets on a line of its own (the whole list `repeat`
// times) to standard output in UTF-8, a marker to standard error, and exits with the code.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
// windows.h before the headers that rely on its types.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

// The narrow argv is in the ANSI code page; the wide one is what the parent sent.
std::vector<std::string> arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(size) - 1);
    out.push_back(text);
  }
  LocalFree(wide);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return out;
}
#else
std::vector<std::string> arguments(int argc, char** argv) {
  return {argv, argv + argc};
}
#endif

int main(int argc, char** argv) {
  const auto args = arguments(argc, argv);
  const int repeat = args.size() > 2 ? std::atoi(args[2].c_str()) : 1;
  for (int r = 0; r < repeat; ++r) {
    for (std::size_t i = 3; i < args.size(); ++i)
      std::printf("[%s]\n", args[i].c_str());
  }
  std::fprintf(stderr, "child stderr\n");
  return args.size() > 1 ? std::atoi(args[1].c_str()) : 0;
}
