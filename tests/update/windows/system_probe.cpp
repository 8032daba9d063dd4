// A small Windows program over the self-update's Win32 layer, built by the cross-compile test with the
// application's version resource: it proves that the layer compiles and links for Windows, and run
// on Windows it prints what the self-update would read there (its ProductVersion is the resource's).

#include "update/windows/windows_system.h"

#include <cstdio>

int main() {
    auto system = kd::update::platformSystem();
    const auto version = system->executableVersion();
    const auto windows = system->environment("WINDIR");
    std::printf("executable: %s\n", system->executablePath().c_str());
    std::printf("version: %s\n", version ? version->c_str() : "(none)");
    std::printf("temporary folder: %s\n", system->temporaryFolder().c_str());
    std::printf("WINDIR: %s\n", windows ? windows->c_str() : "(not set)");
    std::printf("stamp: %lld\n", static_cast<long long>(system->microsecondsSinceEpoch()));
    const std::wstring line = kd::update::commandLine(L"C:\\Windows\\System32\\wscript.exe",
                                                      {L"//B", L"//Nologo", L"C:\\a b\\c.vbs"});
    std::printf("command line: %s\n", kd::update::narrow(line).c_str());
    return version ? 0 : 1;
}
