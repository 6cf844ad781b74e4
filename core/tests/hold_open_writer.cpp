// A Windows test helper: holds a file open for writing as an agent does (others may read only) and appends each
// line of its standard input to it at once; "TRUNCATE" empties the file instead. Ends when its input ends.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: hold-open-writer FILE < lines\n", stderr);
        return 2;
    }
    const HANDLE file =
        CreateFileW(argv[1], GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold-open-writer: cannot open the file (error %lu)\n", GetLastError());
        return 1;
    }
    std::puts("open");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "TRUNCATE") {
            SetFilePointer(file, 0, nullptr, FILE_BEGIN);
            SetEndOfFile(file);
        } else {
            line += '\n';
            DWORD put = 0;
            SetFilePointer(file, 0, nullptr, FILE_END);
            WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &put, nullptr);
        }
        std::puts("done");
        std::fflush(stdout);
    }
    CloseHandle(file);
    return 0;
}
