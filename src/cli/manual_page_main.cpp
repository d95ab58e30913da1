// Writes the manual page to the file named by its one argument (the build runs it).
#include <cstdio>
#include <fstream>

#include "cli/manual_page.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: tessary_manual_page FILE\n", stderr);
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << tessary::manualPage();
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: the manual page could not be written\n", argv[1]);
        return 1;
    }
    return 0;
}
