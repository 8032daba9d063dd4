// The program the Windows system test starts. Two modes:
//   echo OUTPUT ARGUMENT...  writes the arguments it received (its own first), one UTF-8 line each,
//                            to OUTPUT; exits 2 when the C runtime's argv differs from
//                            CommandLineToArgvW's, since the installer and the script host use both.
//   marker MILLISECONDS PATH sleeps, then creates PATH (empty), like the script's ready file.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int length = static_cast<int>(std::wcslen(text));
    if (length == 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

int echo(int argc, wchar_t** argv) {
    int count = 0;
    wchar_t** parsed = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!parsed)
        return 3;
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += utf8(parsed[i]) + "\n";
    bool same = count == argc;
    for (int i = 0; same && i < count; ++i)
        same = std::wcscmp(parsed[i], argv[i]) == 0;
    LocalFree(parsed);
    FILE* out = _wfopen(argv[2], L"wb");
    if (!out)
        return 4;
    const bool written = std::fwrite(lines.data(), 1, lines.size(), out) == lines.size();
    if (std::fclose(out) != 0 || !written)
        return 4;
    return same ? 0 : 2;
}

int marker(wchar_t** argv) {
    Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    const HANDLE file =
        CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 4;
    CloseHandle(file);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 3 && std::wcscmp(argv[1], L"echo") == 0)
        return echo(argc, argv);
    if (argc == 4 && std::wcscmp(argv[1], L"marker") == 0)
        return marker(argv);
    std::fprintf(stderr, "usage: echo OUTPUT ARGUMENT... | marker MILLISECONDS PATH\n");
    return 1;
}
