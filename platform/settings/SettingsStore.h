// The settings store that takes the place of the registry under the current user: keys hold
// typed values (32-bit, string, binary) and live in one text file, saved atomically.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::settings {

enum class ValueType { Dword, String, Binary };

struct Value {
    ValueType type = ValueType::Dword;
    std::uint32_t dword = 0;
    std::string bytes; // string or binary contents
};

class SettingsStore {
  public:
    // "$XDG_CONFIG_HOME/Quillmere/settings.cfg", with ~/.config when the variable is unset.
    static std::string defaultFilePath();

    explicit SettingsStore(std::string filePath);

    // Creates the folder and reads the file. A missing file gives an empty store; a damaged one is
    // logged and keeps every line that can be read, and the next save first copies it to
    // "<file>.damaged". False when the folder cannot be made (nothing will be saved).
    bool Open();
    bool IsOpen() const { return opened; }
    const std::string& FilePath() const { return filePath; }

    // Keys are paths such as "Software\Quillmere\Tessarin_1\VideoMode"; '\' and '/' both separate.
    bool KeyExists(std::string_view key) const;
    bool CreateKey(std::string_view key);

    std::optional<std::uint32_t> GetDword(std::string_view key, std::string_view name) const;
    std::optional<std::string> GetString(std::string_view key, std::string_view name) const;
    std::optional<std::string> GetBinary(std::string_view key, std::string_view name) const;
    std::optional<Value> GetValue(std::string_view key, std::string_view name) const;

    // Each change is saved at once unless a batch is open; false when it could not be saved.
    bool SetDword(std::string_view key, std::string_view name, std::uint32_t value);
    bool SetString(std::string_view key, std::string_view name, std::string_view value);
    bool SetBinary(std::string_view key, std::string_view name, const void* data, std::size_t size);
    bool DeleteValue(std::string_view key, std::string_view name);

    // Changes between BeginBatch and EndBatch are saved once, by EndBatch.
    void BeginBatch();
    bool EndBatch();

    // Writes a temporary file beside the store and renames it over the old one, so that a crash
    // leaves either file whole. Values another program saved meanwhile are kept: the saves of all
    // programs take turns through "<file>.lock". Temporaries left by saves that died are removed.
    bool Save();

    // Test hook: the next saves stop after writing the temporary file, as if the process died.
    void SimulateCrashBeforeRename(bool on) { crashBeforeRename = on; }

    // The text form of a store's contents, and its reader; exposed for tests.
    using KeyMap = std::map<std::string, std::map<std::string, Value>>;
    static std::string Serialize(const KeyMap& keys);
    // Every valid line is kept; false when any line is damaged, with the first such line in errorLine
    // and all of them in damagedLines. A UTF-8 byte-order mark at the start is skipped. Values under a
    // damaged key line are kept under the key it still names; a last line without a line end was cut
    // short and counts as damaged.
    static bool Parse(std::string_view text, KeyMap& keys, int& errorLine,
                      std::vector<int>* damagedLines = nullptr);
    static std::string NormalizeKey(std::string_view key);

  private:
    bool Changed();
    bool ReadFile(KeyMap& into, bool* damaged = nullptr) const;
    void KeepDamagedCopy() const;

    struct Change {
        std::string key, name;
        std::optional<Value> value; // empty: deleted
        bool keyOnly = false;
    };

    std::string filePath;
    KeyMap keys;
    std::vector<Change> pending;
    int batchDepth = 0;
    bool opened = false;
    bool crashBeforeRename = false;
    mutable bool damageLogged = false;
    bool lockFailureLogged = false;
};

// The store every part of a program shares; opened on first use.
SettingsStore& settingsStore();

} // namespace plat::settings
