#include "cli/console.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace console {

bool ansiWanted(bool outputIsTerminal, const char* noColor, const char* term) {
  if (!outputIsTerminal) return false;
  if (noColor != nullptr && noColor[0] != '\0') return false;
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

std::string_view ansiSequence(int attribute) {
  switch (attribute) {
    case BRIGHT_GREEN: return "\x1b[92m";
    case BRIGHT_RED: return "\x1b[91m";
    default: return "\x1b[0m";
  }
}

#ifdef _WIN32

namespace {
HANDLE output = nullptr;
WORD savedAttribute = LIGHT_GREY;
}  // namespace

void saveAttribute() {
  output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(output, &info)) savedAttribute = info.wAttributes;
}

void setAttribute(int attribute) {
  std::cout.flush();
  SetConsoleTextAttribute(output, static_cast<WORD>(attribute));
}

void restoreAttribute() { setAttribute(savedAttribute); }

#else

namespace {
bool colour = false;
constexpr int SAVED = -1;  // the terminal's colour at start
}  // namespace

void saveAttribute() {
  colour = ansiWanted(isatty(STDOUT_FILENO) == 1, std::getenv("NO_COLOR"), std::getenv("TERM"));
}

void setAttribute(int attribute) {
  if (!colour) return;
  std::cout << ansiSequence(attribute);
  std::cout.flush();
}

void restoreAttribute() { setAttribute(SAVED); }

#endif

}  // namespace console
