// The layout of the program's help texts: every line within 80 columns, the words of an option
// or a command wrapped beside its name, no type names or exclusions beside an option's name
// (its text says what it takes), and `help` among the commands.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace CLI {
class App;
}

inline constexpr size_t kHelpWidth = 80;

// `text` (its line breaks count as spaces) in lines of at most `width` columns; a word longer
// than that stays whole on a line of its own.
std::vector<std::string> WrapWords(const std::string& text, size_t width);

// A paragraph of the help, wrapped, with its line break.
std::string HelpParagraph(const std::string& text);
// An item of a list in the help: "  NAME" and its text wrapped beside it.
std::string HelpItem(const std::string& name, const std::string& text);

// Gives `app` and the commands added to it afterwards this layout.
void UseHelpLayout(CLI::App& app);
