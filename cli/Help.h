// What tamberlin-cli says about itself: its help, laid out for a terminal
// of 80 columns in the program's own words, and its usage errors.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace tamberlin::cli {

// Lays out the help of app and of every command added to it afterwards:
// descriptions broken into lines that end within 80 columns, positionals
// and options named as the usage line names them ("X3F...", "--camf
// FILE"), without the parser's words for their kinds.
void UsePlainHelp(CLI::App& app);

// Breaks text into lines of at most width characters at its spaces; a word
// longer than a line stands on its own. Line breaks in text are kept.
std::string Wrapped(const std::string& text, size_t width);

// A usage error, as the user reads it: the error, then which help to read.
// arguments are the command line's, after the program's name; the help
// named is that of the command they name, if any.
std::string UsageError(const std::string& error, const std::vector<std::string>& arguments, const CLI::App& app);

} // namespace tamberlin::cli
