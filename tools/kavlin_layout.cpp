// Writes the window's layout table as JSON, for the tests in Python:
//   kavlin_layout OUTPUT.json
// Each control has its parent, its rectangle in the parent and its rectangle
// in the window's client area, all as [x, y, width, height]; qt_version is
// the Qt the program is built with.
#include "FormLayout.h"

#include <QtGlobal>

#include <cstdio>
#include <cstring>

namespace {

const FormLayout::TPlace *Find(const char *name)
{
    for (const FormLayout::TPlace &p : FormLayout::Places)
        if (std::strcmp(p.Name, name) == 0)
            return &p;
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.json\n", argv[0]);
        return 2;
    }
    std::FILE *out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "{\n  \"title\": \"%s\",\n  \"qt_version\": \"%s\",\n  \"client_size\": [%d, %d],\n  \"controls\": {",
                 FormLayout::Title, QT_VERSION_STR, FormLayout::ClientWidth, FormLayout::ClientHeight);
    const char *separator = "\n";
    for (const FormLayout::TPlace &p : FormLayout::Places) {
        int x = p.Left, y = p.Top;
        for (const FormLayout::TPlace *up = Find(p.Parent); up; up = Find(up->Parent)) {
            x += up->Left;
            y += up->Top;
        }
        std::fprintf(
            out,
            "%s    \"%s\": {\"parent\": \"%s\", \"rect\": [%d, %d, %d, %d], \"window_rect\": [%d, %d, %d, %d], "
            "\"sizes_itself\": %s}",
            separator, p.Name, p.Parent, p.Left, p.Top, p.Width, p.Height, x, y, p.Width, p.Height,
            p.SizesItself ? "true" : "false");
        separator = ",\n";
    }
    std::fprintf(out, "\n  }\n}\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
