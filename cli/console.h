#ifndef GATESIM_CLI_CONSOLE_H
#define GATESIM_CLI_CONSOLE_H

#include <string_view>

// Console text colours around the driver's messages. The colour is a
// Windows console text attribute, changed on the console behind standard
// output. Elsewhere it becomes an ANSI sequence written to standard output,
// and only when standard output is a terminal, NO_COLOR is unset or empty and
// TERM is not "dumb": no escape byte goes into a file or a pipe.
namespace console {

constexpr int BRIGHT_GREEN = 10;
constexpr int BRIGHT_RED = 12;
constexpr int LIGHT_GREY = 7;

// Saves the console's attribute (or, without a Windows console, decides
// whether to colour at all). Call once, first.
void saveAttribute();

// Sets one of the attributes above. Standard output is flushed so that the
// change reaches the console before text written to standard error after it.
void setAttribute(int attribute);

// Sets the attribute saved at start again.
void restoreAttribute();

// Whether ANSI colours are wanted, given whether standard output is a
// terminal and the values of NO_COLOR and TERM (null when unset).
bool ansiWanted(bool outputIsTerminal, const char* noColor, const char* term);

// The ANSI sequence for an attribute: bright green for 10, bright red for
// 12, the terminal's normal colour for every other.
std::string_view ansiSequence(int attribute);

}  // namespace console

#endif  // GATESIM_CLI_CONSOLE_H
