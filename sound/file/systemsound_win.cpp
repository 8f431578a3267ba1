#include "systemsound.h"

#include <windows.h>

#include <string>

namespace SystemSound {

namespace {

std::string narrowed(const std::wstring &wide)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string utf8(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), n, nullptr,
                            nullptr);
    return utf8;
}

} // namespace

SoundFile::Samples defaultSound()
{
    // The user's scheme names the file of its "Default Beep" event, mostly as REG_EXPAND_SZ
    // with %SystemRoot% in it. Asked for as REG_SZ, such a value comes expanded; asking for
    // REG_EXPAND_SZ too is refused (ERROR_INVALID_PARAMETER) unless unexpanded.
    wchar_t value[MAX_PATH] = {};
    DWORD bytes = sizeof value - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, L"AppEvents\\Schemes\\Apps\\.Default\\.Default\\.Current",
                     nullptr, RRF_RT_REG_SZ, nullptr, value, &bytes)
            != ERROR_SUCCESS
        || value[0] == L'\0')
        return {};
    return SoundFile::load(narrowed(value));
}

} // namespace SystemSound
