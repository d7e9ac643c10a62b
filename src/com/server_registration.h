#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace com {

// The applications the COM server stands in for.
enum class HostKind { Drawing, Workbook };

struct ServedClass {
    HostKind kind;
    const wchar_t* progId;         // what the program asks for
    const wchar_t* controlProgId;  // the server's test controls, registered beside it
    CLSID clsid;
    CLSID controlClsid;
    const wchar_t* hostOption;  // --host <option>
    const wchar_t* description;
};

const ServedClass& servedClass(HostKind kind);

// Registers the server program at `serverPath` for both applications, for the current user
// (LocalServer32). Returns the status of the first failing registry write.
HRESULT registerServer(const std::wstring& serverPath);
// Removes what registerServer wrote; identifiers that now belong to another program are
// left alone.
HRESULT unregisterServer();

}  // namespace com
