// The settings file reader; whatever it keeps must survive being written and read again unchanged.
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>

#include "platform/settings/SettingsStore.h"

using plat::settings::SettingsStore;

TESSARIN_FUZZ_TARGET(settings) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SettingsStore::KeyMap keys;
    int errorLine = 0;
    SettingsStore::Parse(text, keys, errorLine);
    const std::string written = SettingsStore::Serialize(keys);
    SettingsStore::KeyMap again;
    if (!SettingsStore::Parse(written, again, errorLine) || SettingsStore::Serialize(again) != written)
        std::abort();
}
