#include "klmd_data.h"

#include <algorithm>
#include <cstring>

namespace {

unsigned char Fold(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// The C library's case-insensitive compare for ASCII; other bytes compare as they are.
int CompareFolded(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const unsigned char x = Fold(static_cast<unsigned char>(*a));
        const unsigned char y = Fold(static_cast<unsigned char>(*b));
        if (x != y || x == 0) return int(x) - int(y);
    }
}

}  // namespace

void KLMD_CopyName(char* out, const char* text) {
    if (!out) return;
    if (!text) text = "";
    size_t length = 0;
    while (length < size_t(kKLMD_NameSize - 1) && text[length]) ++length;
    // No character is left half by the cut: drop a last character whose bytes do not all fit.
    // A name that fits is kept as it is, whatever its bytes.
    size_t start = length;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    if (text[length] != '\0' && start > 0) {
        const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
        const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length - (start - 1) < need) length = start - 1;
    }
    std::memmove(out, text, length);
    out[length] = '\0';
}

void KLMD_Sort(KLMD_DataList& list) {
    std::stable_sort(list.begin(), list.end(), [](const KLMD_Data* a, const KLMD_Data* b) { return a->LessThan(b); });
}

KLMD_Data::~KLMD_Data() {
    delete[] mData;
    for (KLMD_Data* child : mChildren) delete child;
}

bool KLMD_Data::LessThan(const KLMD_Data* other) const {
    if (!other) return false;
    if (IsFolder() != other->IsFolder()) return IsFolder();
    return CompareFolded(GetName(), other->GetName()) < 0;
}

bool KLMD_Data::IsFolder() const {
    return mData == nullptr || mSize == 0;
}

void KLMD_Data::GetChildren(KLMD_DataList& list) const {
    if (&list == &mChildren) return;
    list.assign(mChildren.begin(), mChildren.end());
}

KLMD_DataList& KLMD_Data::SetFolderName(const char* name) {
    SetName(name);
    return mChildren;
}

uint8_t* KLMD_Data::SetData(const char* name, int32_t size) {
    SetName(name);
    delete[] mData;
    mSize = std::max(size, 0);
    mData = new uint8_t[size_t(mSize)];
    return mData;
}

void KLMD_Data::SetName(const char* name) {
    KLMD_CopyName(mName, name);
}
