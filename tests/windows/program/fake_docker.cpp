// A stand-in for docker: marks in the folder named by FAKE_DOCKER_MARKS that it started, runs
// for three seconds like a slow "compose up", then marks that it finished.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main() {
  const char* marks = std::getenv("FAKE_DOCKER_MARKS");
  if (marks == nullptr) return 2;
  std::ofstream(std::string(marks) + "\\started") << "started";
  Sleep(3000);
  std::ofstream(std::string(marks) + "\\finished") << "finished";
  std::puts("containers started");
  return 0;
}
