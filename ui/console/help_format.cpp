#include "ui/console/help_format.h"

#include <memory>
#include <sstream>

#include <CLI/CLI.hpp>

namespace {

// Where the words of an entry start; a longer name puts them on the lines below it.
constexpr size_t kColumn = 26;
// The same for the lists of the long help (the ciphers), whose names are short.
constexpr size_t kItemColumn = 18;

// One entry: `left` (indented name and what it takes), then `words` wrapped from `column` on.
std::string Entry(const std::string& left, const std::string& words, size_t column = kColumn) {
    const std::vector<std::string> lines = WrapWords(words, kHelpWidth - column);
    std::string out = left;
    if (lines.empty())
        return out + "\n";
    const std::string indent(column, ' ');
    if (left.size() + 2 > column)
        out += "\n" + indent;
    else
        out.append(column - left.size(), ' ');
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i ? "\n" + indent : std::string()) + lines[i];
    return out + "\n";
}

class HelpFormatter : public CLI::Formatter {
  public:
    std::string make_option(const CLI::Option* option, bool positional) const override {
        return Entry("  " + make_option_name(option, positional) + make_option_opts(option),
                     make_option_desc(option));
    }
    // What an option takes: its own text where it has one, else its kind (with the choices of
    // an option that has a fixed set); nothing for flags and positionals but "..." for a list.
    std::string make_option_opts(const CLI::Option* option) const override {
        if (!option->get_option_text().empty())
            return " " + option->get_option_text();
        if (!option->nonpositional())
            return option->get_expected_max() > 1 ? " ..." : "";
        if (option->get_type_size() == 0)
            return "";
        return " " + option->get_type_name();
    }
    std::string make_subcommand(const CLI::App* command) const override {
        return Entry("  " + command->get_name(), command->get_description());
    }
    // The program's commands, and `help`, which the command line answers before any command.
    std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const override {
        std::string out = CLI::Formatter::make_subcommands(app, mode);
        if (app->get_parent() == nullptr && !out.empty())
            out += Entry("  help [COMMAND]", "show this help, or a command's options");
        return out;
    }
};

}  // namespace

std::vector<std::string> WrapWords(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string word, line;
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::string HelpParagraph(const std::string& text) {
    std::string out;
    for (const std::string& line : WrapWords(text, kHelpWidth))
        out += line + "\n";
    return out;
}

std::string HelpItem(const std::string& name, const std::string& text) {
    return Entry("  " + name, text, kItemColumn);
}

void UseHelpLayout(CLI::App& app) {
    app.formatter(std::make_shared<HelpFormatter>());
}
