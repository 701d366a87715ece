// The kit's front end to a platform file dialog: title, initial folder, default save name,
// the offered file types and a default one. A platform subclass supplies the dialog; when
// a non-blocking run ends it sends kSelectEndMessage to the delegate with the selector as
// sender, the chosen paths already in the result list.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <vector>

#include "cstring.h"
#include "qpnguibase.h"

namespace QPNGUI {

class CFileExtension {
public:
  CFileExtension(const UTF8String& description, const UTF8String& extension, const UTF8String& mimeType = "",
                 int32_t macType = 0, const UTF8String& uti = "");
  CFileExtension(const CFileExtension& ext);
  CFileExtension(CFileExtension&& ext) noexcept;
  CFileExtension& operator=(const CFileExtension& ext) = default;
  CFileExtension& operator=(CFileExtension&& ext) noexcept;
  ~CFileExtension() = default;

  void init(const UTF8String& description, const UTF8String& extension, const UTF8String& mimeType,
            const UTF8String& uti);

  const UTF8String& getDescription() const { return description; }
  const UTF8String& getExtension() const { return extension; }
  const UTF8String& getMimeType() const { return mimeType; }
  const UTF8String& getUTI() const { return uti; }
  int32_t getMacType() const { return macType; }

  // Equal when a non-empty extension, MIME type or type identifier matches, when both Mac
  // types are set and equal, or when all fields match. Empty texts alone never make two
  // types equal.
  bool operator==(const CFileExtension& ext) const;
  bool operator!=(const CFileExtension& ext) const { return !(*this == ext); }

private:
  UTF8String description;
  UTF8String extension;
  UTF8String mimeType;
  UTF8String uti;
  int32_t macType{0};
};

class CNewFileSelector : public CBaseObject {
public:
  static const IdStringPtr kSelectEndMessage;

  using CallbackFunc = std::function<void(CNewFileSelector*)>;

  explicit CNewFileSelector(CFrame* frame = nullptr);
  ~CNewFileSelector() override;

  // The shared "All Files" type.
  static const CFileExtension& getAllFilesExtension();

  // Non-blocking run: false without a delegate.
  bool run(CBaseObject* delegate);
  bool run(CallbackFunc&& callback);
  bool runModal();
  void cancel() { cancelInternal(); }

  void setTitle(const UTF8String& title) { this->title = title; }
  void setInitialDirectory(const UTF8String& path) { initialPath = path; }
  void setDefaultSaveName(const UTF8String& name) { defaultSaveName = name; }
  // Only the first default counts; a second one is warned about and ignored.
  void setDefaultExtension(const CFileExtension& extension);
  void setAllowMultiFileSelection(bool state) { allowMultiFileSelection = state; }
  void addFileExtension(const CFileExtension& extension);
  void addFileExtension(CFileExtension&& extension);

  const UTF8String& getTitle() const { return title; }
  const UTF8String& getInitialDirectory() const { return initialPath; }
  const UTF8String& getDefaultSaveName() const { return defaultSaveName; }
  const CFileExtension* getDefaultExtension() const { return defaultExtension; }
  bool getAllowMultiFileSelection() const { return allowMultiFileSelection; }
  const std::list<CFileExtension>& getExtensions() const { return extensions; }
  int32_t getStyle() const { return style; }
  CFrame* getFrame() const { return frame; }

  uint32_t getResultCount() const { return static_cast<uint32_t>(result.size()); }
  // Null when index is not below the count.
  UTF8StringPtr getResultPath(uint32_t index) const;

  CBaseObject* newCopy() const override { return nullptr; }

protected:
  // Shows the dialog without blocking and reports its end to the delegate.
  virtual bool runInternal(CBaseObject* delegate) = 0;
  virtual void cancelInternal() = 0;
  // Shows the dialog and returns when it closes.
  virtual bool runModalInternal() = 0;

  void flushCollectedInvalidRects();

  CFrame* frame;
  UTF8String title;
  UTF8String initialPath;
  UTF8String defaultSaveName;
  int32_t style{0};
  bool allowMultiFileSelection{false};
  const CFileExtension* defaultExtension{nullptr};
  // A list, so the default keeps pointing at its entry while others are added.
  std::list<CFileExtension> extensions;
  std::vector<UTF8String> result;
};

// Adapts a callable to the delegate protocol: called with the selector on kSelectEndMessage.
class CNewFileSelectorCallback : public CBaseObject {
public:
  explicit CNewFileSelectorCallback(CNewFileSelector::CallbackFunc&& callback) : callback(std::move(callback)) {}
  CMessageResult notify(CBaseObject* sender, IdStringPtr message) override;

private:
  CNewFileSelector::CallbackFunc callback;
};

}  // namespace QPNGUI
