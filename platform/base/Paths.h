// Files and folders: '/' separates, every folder string ends with '/', listings are sorted by name.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The folder string with exactly one trailing '/'; backslashes become '/'.
std::string folderString(std::string_view folder);
// The process's current folder as a folder string.
std::string currentFolder();
// The folder of the running program as a folder string.
std::string programFolder();

bool fileExists(const std::string& path);
bool folderExists(const std::string& path);
// Creates the folder and any missing parents; true when it exists afterwards.
bool createFolder(const std::string& path);

// A name read from a data file may only name an entry of the folder it is looked up in:
// empty names, separators and ".." are refused.
bool isPlainFileName(std::string_view name);

// Case-insensitive match of a name against a mask with '*' and '?' ("*.dtx").
bool matchesMask(std::string_view name, std::string_view mask);

// Names (not paths) of the files, or of the subfolders, of a folder matching a mask,
// sorted case-insensitively so that stored indices stay stable.
std::vector<std::string> listFiles(const std::string& folder, std::string_view mask = "*");
std::vector<std::string> listFolders(const std::string& folder, std::string_view mask = "*");

// folder + name when that file exists; otherwise the entry of the folder whose name matches
// case-insensitively; otherwise folder + name unchanged.
std::string resolveFile(const std::string& folder, std::string_view name);

// Case-insensitive comparison of ASCII letters (and CP1251 bytes as they are).
int compareNoCase(std::string_view a, std::string_view b);
std::string toLowerAscii(std::string_view s);

} // namespace plat
