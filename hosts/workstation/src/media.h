// The host's media service for preset browsing: items are files under a root folder, in a
// folder that the client names; streams open items for reading or writing.
#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host_objects.h"

namespace xh::wshost {

// A relative folder path ('/' or '\' between names) as path components; false for an
// absolute path, a drive, "." or "..", so that a client cannot leave the root.
bool SafeRelativePath(std::u16string_view text, std::filesystem::path& out);

class HostMediaItem final : public IMediaItem, public Counted {
public:
    explicit HostMediaItem(std::filesystem::path path) : path_(std::move(path)), text_(path_.u16string()) {}
    XH_COUNTED
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    const char16* XH_COMCALL getPath() override { return text_.c_str(); }
    void XH_COMCALL reserved4() override {}
    void XH_COMCALL reserved5() override {}
    void XH_COMCALL reserved6() override {}
    void XH_COMCALL reserved7() override {}
    void XH_COMCALL reserved8() override {}
    void XH_COMCALL reserved9() override {}
    void XH_COMCALL reserved10() override {}
    void XH_COMCALL reserved11() override {}
    void XH_COMCALL reserved12() override {}
    void XH_COMCALL reserved13() override {}
    tresult XH_COMCALL copyItem(IMediaItem** copy) override;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::u16string text_;
};

// The attributes a create client gives a new item: named 8-bit texts, logged as they come.
class HostMediaItemAttributes final : public IMediaItemAttributes, public Counted {
public:
    explicit HostMediaItemAttributes(LogFunction log) : log_(std::move(log)) {}
    XH_COUNTED
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    void XH_COMCALL reserved3() override {}
    void XH_COMCALL reserved4() override {}
    tresult XH_COMCALL setAttribute(const char8* key, const Kestrafin::FVariant& value, int32 mode) override;

private:
    LogFunction log_;
};

// One browser of presets. The clients are not counted: the client owns the service.
class HostMediaService final : public IMediaService, public Counted {
public:
    HostMediaService(std::filesystem::path root, LogFunction log, std::function<void(HostMediaService*)> gone)
        : root_(std::move(root)), log_(std::move(log)), gone_(std::move(gone)) {}
    ~HostMediaService() override {
        if (gone_) gone_(this);
    }
    XH_COUNTED
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    tresult XH_COMCALL createView(const char8* name, int32 reserved, FUnknown** view) override;
    tresult XH_COMCALL setCreateClient(IMediaCreateClient* client) override;
    tresult XH_COMCALL setSelectClient(IMediaSelectClient* client) override;
    tresult XH_COMCALL setPresetFolder(const char16* path) override;
    tresult XH_COMCALL setSettingsKey(const char8* key) override;

    // The host forgets the service (it is closing).
    void Detach() {
        gone_ = nullptr;
        log_ = [](std::string) {};
    }
    std::filesystem::path folder() const { return root_ / folder_; }
    const std::u16string& folderText() const { return folderText_; }
    const std::string& settingsKey() const { return settingsKey_; }
    // File names in the folder, sorted.
    std::vector<std::u16string> Items() const;
    // The user's acts in the browser; false when the client refuses or is missing.
    bool Select(std::u16string_view fileName);
    bool Create(std::u16string_view fileName);
    bool BeginBrowse();
    bool CancelBrowse();
    // Path of the client's current item, empty without one.
    std::u16string Current();

private:
    // An item for a file name of the folder; null for a name that is not one plain name.
    HostMediaItem* ItemFor(std::u16string_view fileName);

    std::filesystem::path root_;
    std::filesystem::path folder_;
    std::u16string folderText_;
    std::string settingsKey_;
    IMediaCreateClient* create_ = nullptr;
    IMediaSelectClient* select_ = nullptr;
    LogFunction log_;
    std::function<void(HostMediaService*)> gone_;
};

// A stream over a media file: read whole at opening, or written whole at closing.
class MediaFileStream final : public HostMemoryStream {
public:
    MediaFileStream(std::filesystem::path path, bool writing) : path_(std::move(path)), writing_(writing) {}
    bool Load();
    bool Store();
    bool writing() const { return writing_; }

private:
    std::filesystem::path path_;
    bool writing_;
};

// The stream service; a stream stays open until closeStream, which also drops the
// reference that opening gave.
class HostMediaStreams final : public IMediaStreamService {
public:
    explicit HostMediaStreams(LogFunction log) : log_(std::move(log)) {}
    ~HostMediaStreams();
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    uint32 XH_COMCALL addRef() override { return 2; }
    uint32 XH_COMCALL release() override { return 1; }
    tresult XH_COMCALL openWrite(IMediaItem* item, int32 mode, Kestrafin::IBStream** stream) override;
    tresult XH_COMCALL openRead(IMediaItem* item, int32 mode, Kestrafin::IBStream** stream) override;
    tresult XH_COMCALL closeStream(Kestrafin::IBStream* stream) override;
    size_t openCount() const { return open_.size(); }

private:
    tresult Open(IMediaItem* item, bool writing, Kestrafin::IBStream** stream);
    LogFunction log_;
    std::set<MediaFileStream*> open_;
};

}  // namespace xh::wshost
