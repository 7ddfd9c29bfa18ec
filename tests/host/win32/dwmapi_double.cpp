// Stand-in for dwmapi.dll, loaded from the program's folder: records the frame attributes set.
#include "report.h"

#include <windows.h>

#include <string>

extern "C" __declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND, DWORD attribute, LPCVOID value,
                                                                      DWORD size)
{
    std::string line = "dwm_attribute " + std::to_string(attribute) + " size " + std::to_string(size);
    if (value && size == sizeof(DWORD)) line += " value " + std::to_string(*static_cast<const DWORD*>(value));
    record(line);
    return S_OK;
}
