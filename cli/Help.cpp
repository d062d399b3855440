#include "cli/Help.h"

#include <memory>
#include <sstream>

namespace tamberlin::cli {

namespace {

constexpr size_t kColumns = 80;
// Where descriptions start: room for "  -o,--output-dir DIR" and a gap.
constexpr size_t kNameColumn = 24;

class PlainFormatter final : public CLI::Formatter {
public:
    PlainFormatter()
    {
        column_width(kNameColumn);
        label("SUBCOMMAND", "COMMAND");
        label("Positionals", "Arguments");
    }

    std::string make_option_opts(const CLI::Option* option) const override
    {
        if (option->get_positional()) {
            return option->get_expected_max() > 1 ? "..." : "";
        }
        return option->get_type_size() != 0 && !option->get_type_name().empty() ? " " + option->get_type_name() : "";
    }

    std::string make_option_desc(const CLI::Option* option) const override
    {
        return Wrapped(option->get_description(), kColumns - kNameColumn);
    }

    std::string make_subcommand(const CLI::App* command) const override
    {
        std::ostringstream out;
        CLI::detail::format_help(out, command->get_display_name(true),
                                 Wrapped(command->get_description(), kColumns - kNameColumn), kNameColumn);
        return out.str();
    }
};

} // namespace

void UsePlainHelp(CLI::App& app) { app.formatter(std::make_shared<PlainFormatter>()); }

std::string Wrapped(const std::string& text, size_t width)
{
    std::string out;
    std::string line;
    std::istringstream paragraphs(text);
    for (std::string paragraph; std::getline(paragraphs, paragraph);) {
        std::istringstream words(paragraph);
        for (std::string word; words >> word;) {
            if (!line.empty() && line.size() + 1 + word.size() > width) {
                out += line + "\n";
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        out += line + "\n";
        line.clear();
    }
    if (!out.empty() && (text.empty() || text.back() != '\n')) {
        out.pop_back();
    }
    return out;
}

std::string UsageError(const std::string& error, const std::vector<std::string>& arguments, const CLI::App& app)
{
    std::string command;
    if (!arguments.empty()) {
        for (const CLI::App* known : app.get_subcommands({})) {
            if (known->get_name() == arguments.front()) {
                command = known->get_name() + " ";
            }
        }
    }
    return "tamberlin-cli: " + error + "\nSee \"tamberlin-cli " + command + "--help\".\n";
}

} // namespace tamberlin::cli
