// A game test's own main folder: the generated content's sub-folders linked in, the working folder moved
// into it and a settings store of its own; both are put back when it goes.
#pragma once
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "common/core/userSettings.h"
#include "platform/settings/SettingsStore.h"
#include "tests/support/TestSupport.h"

namespace gametest {

class ScratchMainFolder {
  public:
    ScratchMainFolder(const std::string& name, std::initializer_list<const char*> linked)
        : folder(linkedFolder(name, linked)), oldFolder(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
        store = std::make_unique<plat::settings::SettingsStore>(folder + "settings.cfg");
        store->Open();
        setSettingsStoreForTests(store.get());
    }
    ~ScratchMainFolder() {
        setSettingsStoreForTests(nullptr);
        std::error_code ignored;
        std::filesystem::current_path(oldFolder, ignored);
    }
    ScratchMainFolder(const ScratchMainFolder&) = delete;
    ScratchMainFolder& operator=(const ScratchMainFolder&) = delete;

    const std::string folder;

    // A new scratch folder with the generated content's sub-folders linked in, for a program to run in.
    static std::string linkedFolder(const std::string& name, std::initializer_list<const char*> linked) {
        const std::string made = testsupport::makeScratchSubfolder(name);
        for (const char* sub : linked)
            std::filesystem::create_directory_symlink(std::string(TESSARIN_MAIN_DIR) + sub, made + sub);
        return made;
    }

  private:
    std::filesystem::path oldFolder;
    std::unique_ptr<plat::settings::SettingsStore> store;
};

} // namespace gametest
