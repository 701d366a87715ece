/*
 * Forwards property access, messages and actions to Windows Installer through the session handle,
 * converting UTF-16 texts on the way. Reading a property takes two calls, one for the length and
 * one for the text; both message kinds share one record helper.
 */
#include "win32_backends.h"

#include <msiquery.h>

namespace xh::installer {

namespace {

void PostRecord(MSIHANDLE handle, INSTALLMESSAGE kind, uint32_t number) {
    const MSIHANDLE record = MsiCreateRecord(1);
    if (record == 0) return;
    // Field 1 carries the message number.
    MsiRecordSetInteger(record, 1, static_cast<int>(number));
    MsiProcessMessage(handle, kind, record);
    MsiCloseHandle(record);
}

}  // namespace

uint32_t MsiInstallation::GetProperty(std::u16string_view name, std::u16string& value) {
    value.clear();
    const auto wname = Wide(name);
    wchar_t empty[1] = {L'\0'};
    DWORD size = 0;
    UINT rc = MsiGetPropertyW(handle_, wname.c_str(), empty, &size);
    if (rc == ERROR_SUCCESS) return rc;  // unset or empty
    // More data with a length of 0 also means an empty value, hence success.
    if (rc != ERROR_MORE_DATA || size == 0) return rc == ERROR_MORE_DATA ? ERROR_SUCCESS : rc;
    std::wstring buffer(size + 1, L'\0');
    // For a four-character value size is 4 without the terminator, so capacity goes in as 5 and
    // comes back as 4.
    DWORD capacity = size + 1;
    rc = MsiGetPropertyW(handle_, wname.c_str(), buffer.data(), &capacity);
    if (rc != ERROR_SUCCESS) return rc;
    buffer.resize(capacity);
    value.assign(buffer.begin(), buffer.end());
    return ERROR_SUCCESS;
}

uint32_t MsiInstallation::SetProperty(std::u16string_view name, std::u16string_view value) {
    return MsiSetPropertyW(handle_, Wide(name).c_str(), Wide(value).c_str());
}

void MsiInstallation::PostError(uint32_t number) {
    PostRecord(handle_, INSTALLMESSAGE_ERROR, number);
}

void MsiInstallation::PostUserMessage(uint32_t number) {
    PostRecord(handle_, INSTALLMESSAGE_USER, number);
}

uint32_t MsiInstallation::DoAction(std::u16string_view action) {
    return MsiDoActionW(handle_, Wide(action).c_str());
}

}  // namespace xh::installer
