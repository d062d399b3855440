#include "operations/OutputPaths.h"

#include "core/files/Paths.h"

namespace tamberlin {

namespace {

// Position of the last "." of the last component, or npos.
size_t ExtensionDot(std::string_view path)
{
    const std::string_view name = LastPathComponent(path);
    const size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? dot : path.size() - name.size() + dot;
}

} // namespace

std::string RestoredPathFor(std::string_view input)
{
    return std::string(input.substr(0, ExtensionDot(input))) + "_restored.X3F";
}

std::string JpegPathFor(std::string_view input)
{
    const size_t dot = ExtensionDot(input);
    if (dot == std::string_view::npos) {
        return std::string(input) + ".JPG";
    }
    return std::string(input.substr(0, dot + 1)) + "JPG";
}

} // namespace tamberlin
