// The command words of `tessellock`, and the answer to a first word that is none of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kCommandWords[] = {"create", "add", "list", "extract", "test", "help"};

bool IsCommandWord(std::string_view word);
// The command a mistyped word most likely meant: one at most two edits away (a letter left
// out, added, changed or two swapped), or one the word begins; "" when none is near.
std::string NearestCommand(std::string_view word);
// The same among other words (the option names of a command).
std::string NearestWord(std::string_view word, const std::vector<std::string>& candidates);
// "tessellock: unknown command 'crate' (did you mean 'create'?)" and the list of commands.
std::string UnknownCommandText(std::string_view word);
// The list of commands with one line each, for the usage texts.
std::string CommandListText();
