#pragma once

#include <windows.h>
// needs windows.h first
#include <oaidl.h>

#include <string>

#include "automation/error.h"

namespace com {

// The program's error number for a status code, as a late-bound caller sees it: the
// automation errors get their short numbers (438, 13, ...), codes of the automation
// facility (0x800Axxxx) their low word, anything else the code itself.
std::int32_t errorNumber(HRESULT hr);

// The error of a failed call of `member`. `info` (when the callee filled it) gives the text
// and the code; its strings are freed here. Without a description the text comes from the
// number. The status code is kept in the error.
automation::Error callError(HRESULT hr, EXCEPINFO* info, const std::string& member);

// Fills `info` for a failure raised by a served object.
void fillException(const automation::Error& error, EXCEPINFO& info);

}  // namespace com
