/*
 * Keeps the settings and results of a file dialog and hands a run to the platform subclass through
 * runInternal or runModalInternal. A callable is wrapped in a small delegate object, so both
 * non-blocking forms end in the same runInternal call and differ only in who receives the end
 * message. The offered types sit in one list, and the default type is a pointer into it.
 */
#include "cfileselector.h"

#include "cframe.h"
#include "qpnguidebug.h"

namespace QPNGUI {

const IdStringPtr CNewFileSelector::kSelectEndMessage = "CNewFileSelector Select End Message";

// ---- CFileExtension ----

CFileExtension::CFileExtension(const UTF8String& description, const UTF8String& extension,
                               const UTF8String& mimeType, int32_t macType, const UTF8String& uti)
    : description(description), extension(extension), mimeType(mimeType), uti(uti), macType(macType) {}

CFileExtension::CFileExtension(const CFileExtension& ext) = default;

// The members start out empty with macType 0, then the move assignment does the work, so both
// kinds of move leave the source in the same state.
CFileExtension::CFileExtension(CFileExtension&& ext) noexcept { *this = std::move(ext); }

CFileExtension& CFileExtension::operator=(CFileExtension&& ext) noexcept {
  // Without this test a self-move would reach the clear calls and wipe the object's own texts.
  if (this != &ext) {
    description = std::move(ext.description);
    extension = std::move(ext.extension);
    mimeType = std::move(ext.mimeType);
    uti = std::move(ext.uti);
    ext.description.clear();
    ext.extension.clear();
    ext.mimeType.clear();
    ext.uti.clear();
    macType = ext.macType;
    ext.macType = 0;
  }
  return *this;
}

void CFileExtension::init(const UTF8String& newDescription, const UTF8String& newExtension,
                          const UTF8String& newMimeType, const UTF8String& newUti) {
  description = newDescription;
  extension = newExtension;
  mimeType = newMimeType;
  uti = newUti;
}

// One shared identifier is enough: two types with extension "wav" are equal even if their
// descriptions differ. Two types without any identifier, such as "All Files", are equal only when
// the description matches too.
bool CFileExtension::operator==(const CFileExtension& ext) const {
  auto sameText = [](const UTF8String& a, const UTF8String& b) { return !a.empty() && a == b; };
  if (sameText(extension, ext.extension) || sameText(mimeType, ext.mimeType) || sameText(uti, ext.uti))
    return true;
  if (macType != 0 && ext.macType != 0 && macType == ext.macType)
    return true;
  return description == ext.description && extension == ext.extension && mimeType == ext.mimeType &&
         uti == ext.uti && macType == ext.macType;
}

// ---- CNewFileSelector ----

CNewFileSelector::CNewFileSelector(CFrame* frame) : frame(frame) {}

CNewFileSelector::~CNewFileSelector() = default;

const CFileExtension& CNewFileSelector::getAllFilesExtension() {
  static const CFileExtension allFiles("All Files", "");
  return allFiles;
}

// Afterwards the frame has no collector, so rectangles invalidated while the dialog is up go
// straight to the window.
void CNewFileSelector::flushCollectedInvalidRects() {
  if (frame && frame->getCollectInvalidRects())
    frame->setCollectInvalidRects(nullptr);  // flushes the collector and detaches it
}

bool CNewFileSelector::run(CBaseObject* delegate) {
  if (!delegate) {
    printDebugMessage("You need to specify a delegate in CNewFileSelector::run (CBaseObject* delegate, void* parentWindow)\n");
    return false;
  }
  flushCollectedInvalidRects();
  return runInternal(delegate);
}

bool CNewFileSelector::run(CallbackFunc&& callback) {
  flushCollectedInvalidRects();
  // This local reference ends when run returns, so a dialog that is still open by then needs a
  // reference of its own to the wrapper.
  auto wrapper = owned(new CNewFileSelectorCallback(std::move(callback)));
  return runInternal(wrapper);
}

bool CNewFileSelector::runModal() {
  flushCollectedInvalidRects();
  return runModalInternal();
}

void CNewFileSelector::setDefaultExtension(const CFileExtension& extension) {
  if (defaultExtension) {
    printDebugMessage("QPNGUI Warning: It's not allowed to set a default extension twice on a CFileSelector instance\n");
    return;
  }
  for (const CFileExtension& entry : extensions) {
    // An equal type already on offer becomes the default without a second entry. As equality needs
    // just one matching identifier, the description shown is that of the existing entry.
    if (entry == extension) {
      defaultExtension = &entry;
      return;
    }
  }
  extensions.push_back(extension);
  defaultExtension = &extensions.back();
}

void CNewFileSelector::addFileExtension(const CFileExtension& extension) { extensions.push_back(extension); }

void CNewFileSelector::addFileExtension(CFileExtension&& extension) { extensions.push_back(std::move(extension)); }

UTF8StringPtr CNewFileSelector::getResultPath(uint32_t index) const {
  if (index >= result.size())
    return nullptr;
  return result[index].data();
}

// ---- CNewFileSelectorCallback ----

CBaseObject::CMessageResult CNewFileSelectorCallback::notify(CBaseObject* sender, IdStringPtr message) {
  if (message != CNewFileSelector::kSelectEndMessage)
    return kMessageUnknown;
  // The cast gives null for a sender that is not a selector, and the callable then receives that
  // null.
  if (callback)
    callback(dynamic_cast<CNewFileSelector*>(sender));
  return kMessageNotified;
}

}  // namespace QPNGUI
